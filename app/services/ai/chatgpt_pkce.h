#pragma once

#include <QString>

// The one-time values of a browser sign-in (OAuth 2.0 with PKCE, method "S256"), drawn from the system's
// cryptographically secure generator and written in base64url without "=".
namespace chatgpt_pkce {

// `bytes` random bytes in base64url without padding.
QString randomValue(int bytes);

// 32 random bytes: 43 characters.
QString codeVerifier();

// SHA-256 of the verifier's UTF-8 bytes in base64url without padding.
QString codeChallenge(const QString& verifier);

// 16 random bytes: 22 characters.
QString state();

}  // namespace chatgpt_pkce
