/*
 * Stateless helpers that write values into a multipart form and tell an HTTP error answer from a
 * broken connection.
 */
#include "services/net/form_upload.h"

#include <QNetworkRequest>

namespace form_upload {

bool comesFromStatus(QNetworkReply::NetworkError error) {
  // Qt's codes 201 to 299 and 401 to 499 stand for HTTP answers: a 404 gives 203, a 503 gives 403.
  // A 400 gives ProtocolInvalidOperationError, which lies outside both ranges.
  const int code = static_cast<int>(error);
  return (code >= 201 && code <= 299) || (code >= 401 && code <= 499) ||
         error == QNetworkReply::ProtocolInvalidOperationError;
}

QString millisecondsText(std::chrono::milliseconds limit) {
  return QString::number(limit.count()) + QStringLiteral(" ms");
}

QByteArray quotedFormValue(const QString& value) {
  QByteArray bytes = value.toUtf8();
  bytes.replace('"', "%22");
  bytes.replace('\r', "%0D");
  bytes.replace('\n', "%0A");
  return bytes;
}

QHttpPart textPart(const char* name, const QString& value) {
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QByteArray("form-data; name=\"") + name + QByteArray("\""));
  part.setBody(value.toUtf8());
  return part;
}

}  // namespace form_upload
