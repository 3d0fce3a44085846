#pragma once

#include "data/schema/recordings_table.h"

#include <QColor>
#include <QString>

#include <vector>

// The line under a course's name: the number of its lectures, and the newest one's title when there is
// one (`lectures` newest first; an empty list also while they load).
QString courseTileLine(const std::vector<Recording>& lectures);

// The accent of the course tile at list position `position`: teal, dark blue and purple in turn.
QColor accentFor(int position);
