#include "services/ai/materials/xml_element_contents.h"

#include <algorithm>

XmlElementContents::XmlElementContents(QStringView openPrefix, QStringView closeTag,
                                       std::function<void(QStringView)> onContent)
    : openPrefix_(openPrefix.toString()), closeTag_(closeTag.toString()), onContent_(std::move(onContent)) {}

void XmlElementContents::append(QStringView xml) {
  // What was dealt with goes once per chunk, not once per element.
  if (start_ > 0) {
    buffer_.remove(0, start_);
    searched_ -= start_;
    start_ = 0;
  }
  buffer_ += xml;
  while (true) {
    const QStringView rest = QStringView(buffer_).sliced(start_);
    switch (seek_) {
      case Seek::open: {
        const qsizetype open = rest.indexOf(openPrefix_);
        if (open < 0) {
          // Only the end of the text may yet begin the prefix.
          start_ += std::max<qsizetype>(0, rest.size() - (openPrefix_.size() - 1));
          return;
        }
        start_ += open + openPrefix_.size();
        seek_ = Seek::tagEnd;
        break;
      }
      case Seek::tagEnd: {
        const qsizetype tagEnd = rest.indexOf(u'>');
        if (tagEnd < 0) {
          start_ = buffer_.size();
          return;
        }
        start_ += tagEnd + 1;
        searched_ = start_;
        seek_ = Seek::close;
        break;
      }
      case Seek::close: {
        const qsizetype close = QStringView(buffer_).indexOf(closeTag_, searched_);
        if (close < 0) {
          // The content so far stays; only its last characters may yet begin the close tag.
          searched_ = std::max(start_, buffer_.size() - (closeTag_.size() - 1));
          return;
        }
        onContent_(QStringView(buffer_).sliced(start_, close - start_));
        start_ = close + closeTag_.size();
        seek_ = Seek::open;
        break;
      }
    }
  }
}
