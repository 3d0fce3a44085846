#pragma once

#include <QStringView>

// Whether a text can go into an HTTP header value as it stands: it holds no control character (U+0000
// to U+001F, U+007F). A carriage return or line feed would end the header and start another one of the
// sender's choosing; the other control characters have no place in a header either. Keys and tokens that
// are sent in headers are checked with this where they enter the application (typed, stored, read from a
// sign-in answer), so a request never carries one that fails it.
bool isHeaderSafe(QStringView value);
