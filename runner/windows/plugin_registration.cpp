/*
 * Passes each table entry its own registrar, before HostWindow embeds the engine's view.
 */
#include "plugin_registration.h"

void registerPlugins(Engine& engine) {
  for (const NativePlugin& plugin : kNativePlugins) {
    plugin.registerWithRegistrar(engine.registrarForPlugin(plugin.name));
  }
}
