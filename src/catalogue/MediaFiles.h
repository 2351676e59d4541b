#pragma once

#include <QString>

// Where a film's picture and video lie: "<data root>/base/img/<media name><extension>".
QString mediaFilePath(const QString& mediaName, const QString& extension);
