/*
 * Finds the class name of a captured exception by rethrowing it, and logs that name with the
 * failed step.
 */
#include "features/account/widgets/account_failure.h"

#include "core/log_categories.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

// The pointer must not be null, since rethrowing a null one is undefined.
QString accountFailureKind(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const char* mangled = typeid(e).name();
    int status = 0;
    // The demangler allocates its result with malloc, hence free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                               &std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
  } catch (...) {
    return QStringLiteral("unknown");
  }
}

void logAccountFailure(const char* step, const std::exception_ptr& error) {
  qCWarning(lcAccount).noquote() << "[account]" << step << "failed:" << accountFailureKind(error);
}
