#pragma once

#include "core/rx/view_model.h"
#include "shared/ports/view_context.h"

#include <memory>

class PageViewContext;

// The base of a page's view model: the page declares it as a child object, so it lives exactly as long
// as the page. It owns the page's view context (unmounted when the view model is destroyed) and shows
// the message of a failed flow as a plain snack bar while the page is shown.
class ScreenViewModel : public rx::ViewModel {
  Q_OBJECT
  // Why this view model cannot work (created before the application's container); empty normally.
  Q_PROPERTY(QString setupError READ setupErrorText CONSTANT)

 public:
  explicit ScreenViewModel(QObject* parent = nullptr);
  explicit ScreenViewModel(rx::ProviderContainer& container, QObject* parent = nullptr);
  ~ScreenViewModel() override;

  // The page's context; flows take the shared pointer and read it before their first wait.
  std::shared_ptr<ViewContext> context() const;

 protected:
  void flowFailed(const QString& message) override;

 private:
  QString setupErrorText() const { return setupError(); }
  void createContext();

  std::shared_ptr<PageViewContext> context_;
};
