/*
 * Connects the page to the shared screen base and sends its back action to the navigator.
 */
#include "features/bookmarks/presentation/bookmarks_view_model.h"

BookmarksViewModel::BookmarksViewModel(QObject* parent) : ScreenViewModel(parent) {}

BookmarksViewModel::BookmarksViewModel(rx::ProviderContainer& container, QObject* parent)
    : ScreenViewModel(container, parent) {}

void BookmarksViewModel::back() { context()->nav()->pop(); }
