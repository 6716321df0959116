#pragma once
// The update service's change page, made fit to show.
#include <QString>

namespace kx {

// page without its pictures (its <img> tags). The window never shows a picture the page names, and
// Qt's reading of a paragraph slows with the square of the pictures in it: a page of 30,000 would
// hold the program for minutes. Tags are told apart as Qt's own HTML reader tells them, so that
// what it would read as a picture is gone and the rest is left as it stands.
QString WithoutPictures(const QString& page);

} // namespace kx
