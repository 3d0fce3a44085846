#pragma once

// The provider container: include this one header. How to declare providers: docs/rx.md.
#include "core/rx/async_value.h"
#include "core/rx/provider_container.h"
#include "core/rx/provider_kinds.h"
#include "core/rx/state_notifier.h"
#include "core/rx/view_model.h"
