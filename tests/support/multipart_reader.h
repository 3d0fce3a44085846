#pragma once

// Reads a multipart/form-data request body as a server would, for tests of clients that upload forms.
// It takes the boundary from the Content-Type header, quoted (`boundary="boundary_.oOo._…"`, as Qt
// writes it) or not, and gives the parts in the order they were sent.

#include <QByteArray>
#include <QList>
#include <QMap>

#include <optional>

namespace test_support {

struct MultipartPart {
  QByteArray name;                       // the Content-Disposition "name"
  std::optional<QByteArray> fileName;    // its "filename", when present
  QByteArray contentType;                // empty when the part has none
  QMap<QByteArray, QByteArray> headers;  // names lower-cased
  QByteArray body;
};

// The parts of `body`; none when the Content-Type carries no boundary or the body is not a complete
// multipart body (a missing closing delimiter, a part without headers or without a form-data name).
std::optional<QList<MultipartPart>> readMultipart(const QByteArray& contentType, const QByteArray& body);

}  // namespace test_support
