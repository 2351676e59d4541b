#pragma once

#include <QString>

// The --help texts of the program and its commands, in Russian or English ("ru" or "en").
QString programHelp(const QString& language);
QString importHelp(const QString& language);
QString exportHelp(const QString& language);
QString checkHelp(const QString& language);
