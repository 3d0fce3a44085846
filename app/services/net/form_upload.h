#pragma once

#include <QByteArray>
#include <QHttpPart>
#include <QNetworkReply>
#include <QString>

#include <chrono>

// What the uploads of a recording to a transcription server share: the form's text fields, a file
// name written into the form, and how Qt's error of a reply reads beside its HTTP status.
namespace form_upload {

// Qt also sets an error for answers of 400 and above; with the status known those are the answer itself.
bool comesFromStatus(QNetworkReply::NetworkError error);

// A limit as the failure texts name it: "1500 ms".
QString millisecondsText(std::chrono::milliseconds limit);

// A form field's name or file name inside its quotes, written as browsers write it.
QByteArray quotedFormValue(const QString& value);

// A text field of a multipart form.
QHttpPart textPart(const char* name, const QString& value);

}  // namespace form_upload
