#pragma once

#include <QString>

#include <exception>

// Writes one "[account]" warning naming the step and the kind of an unexpected failure (its class), never
// its text: texts of failures of the account forms may quote a reply, an address or a password.
void logAccountFailure(const char* step, const std::exception_ptr& error);

// The class name of the failure, e.g. "JsonFormatError"; "unknown" for a value that is no exception.
QString accountFailureKind(const std::exception_ptr& error);
