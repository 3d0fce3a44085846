#pragma once

#include <exception>

// A browser sign-in ended by ChatGptOAuthClient::cancelLogin. It carries no message: it is no failure,
// and callers show nothing for it.
class ChatGptSignInCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "ChatGptSignInCancelled"; }
};
