#pragma once

#include "formats/Film.h"

#include <QString>
#include <QStringList>
#include <vector>

// What the two readers of Ant Movie Catalog's files (its XML export, AmcXmlFormat.cpp, and its
// own binary catalogue, AmcFormat.cpp) share: one film as the program keeps it, under the
// program's own field names, and how it becomes a film of ours.

struct AmcMovie {
    SourcePlace place;
    QString originalTitle;
    QString translatedTitle;
    QString category;
    QString description;
    QString comments;
    QString picture; // a file: beside the source (relative), absolute, or unpacked from it
    // Every other field, under the program's name for it (Year, Director...) or, for a field
    // the collector defined, under its title; fields that say nothing are dropped in fill().
    std::vector<ExtraValue> fields;
    QString problem;
};

// The film: the translated title (the one the collector reads), else the original one; the
// category's genres, as many as the genre field holds; the description and comments; the
// picture; every other field under the name the import reports (and labels) it by.
void fillFromAmcMovie(AmcMovie& movie, FilmEntry& entry);

// The genres of a category: the program keeps them in one text, "Drama, Sci-Fi" or
// "Драма / Фантастика".
QStringList amcGenres(const QString& category);

// A picture path as the program writes it (Windows folders, "pictures\\cover.jpg") in the
// form of this system's paths.
QString amcPicturePath(const QString& path);
