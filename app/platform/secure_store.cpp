/*
 * Hands the failure text on to the AppError base class.
 */
#include "platform/secure_store.h"

SecureStoreError::SecureStoreError(const QString& message) : AppError(message) {}
