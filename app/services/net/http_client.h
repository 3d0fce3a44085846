#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QSslConfiguration>

class QNetworkAccessManager;
class QNetworkReply;
class QObject;

// The most of a reply's body that a client made by createHttpClient holds before its reader takes it.
// While this much waits, Qt stops reading from the connection, so a server that sends faster than the
// reader keeps up holds up its own transfer instead of filling memory. Every reader of such a client
// therefore takes the body as it arrives (on readyRead), never only when the reply has finished.
inline constexpr qint64 kReplyReadBufferBytes = 256 * 1024;

// Creates the HTTP client every service uses; each of its replies gets the read buffer above. While a
// `BundledRootsOverrides` is installed the client forces its context on each request; without one it uses
// the caller's context (or Qt's default when null).
QNetworkAccessManager* createHttpClient(QObject* parent = nullptr,
                                        const QSslConfiguration& context = QSslConfiguration());

// Ends once the trusted roots of `client` are known: at once when they are, when the client has no
// override or is not one of createHttpClient's, otherwise when their load in the background ends (made
// or failed), without holding the thread meanwhile. Every sender awaits it right before it makes a
// request, so no request waits at start-up and one made early simply starts when the roots are there.
// The client must outlive only the call, not the wait.
QCoro::Task<void> trustedRootsKnown(const QNetworkAccessManager& client);

// Whether the reply's head announces a body (its Content-Length) of more than `maxBytes`: a reader with
// that cap stops at once instead of reading up to it.
bool announcesBodyAbove(const QNetworkReply& reply, qint64 maxBytes);

// Appends a piece of a reply's body to `body`, which may hold at most `maxBytes`; false, with nothing
// appended, when the piece would take it over. Once the body passes 1 MiB, room for the whole cap is
// made in one step: grown piece by piece, a large body is copied as it grows and held twice for a moment.
bool appendWithinCap(QByteArray& body, const QByteArray& piece, qint64 maxBytes);

// Lets go of a reply that is no longer read: cuts its connections to `receiver` (to every receiver when
// null), breaks it off while it runs (left running, it would go on taking whatever the server sends) and
// deletes it on the next turn of the event loop. Leaves `reply` null; does nothing when it already is.
void dropReply(QNetworkReply*& reply, const QObject* receiver);
