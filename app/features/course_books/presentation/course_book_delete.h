#pragma once

#include "data/schema/course_books_table.h"
#include "shared/ports/view_context.h"

#include <QCoroTask>

#include <memory>

namespace rx {
class ProviderContainer;
}

// The delete question of the materials screens ("Delete this item?" over the material's title, a red
// delete button) and, on a yes, the deletion. True when the material was deleted; a refused question
// or a failed deletion (logged) gives false and shows nothing.
QCoro::Task<bool> confirmAndDeleteBook(std::shared_ptr<ViewContext> context, rx::ProviderContainer* container,
                                       CourseBook book);
