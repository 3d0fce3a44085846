#pragma once

#include <QString>

// The text a decoded segment yields, or an empty string when it yields none.
//
// The decoder's text is trimmed. If nothing is left once every bracketed run is removed (a run that
// begins with one of "[", "(", "（", "【", "♪", contains none of "]", ")", "）", "】", "♪" and ends with one
// of them), the segment was non-speech such as "(music)" or "♪ ♪". Otherwise the trimmed text is kept,
// bracketed runs included, with the white space removed that stands between two kana or CJK
// ideographs ("你 好" becomes "你好"; "東京 tower" keeps its space).
QString segmentText(const QString& decoded);
