// A host session with the plug-in: loaded, enumerated, every component initialised with
// the host's object; Exit on every component and the releases at the end.
#pragma once

#include <memory>
#include <string>

#include "host/session/host_object.h"
#include "host/session/plugin_library.h"
#include "host/session/ref.h"

namespace host {

class Session {
 public:
  /// Loads the plug-in and calls Init on the enumerator and both descriptors.
  static std::unique_ptr<Session> Open(const std::string& pluginPath, HostObject& hostObject,
                                       std::string* error);
  ~Session();  // Exit on every component, then the releases

  quarn::IPluginComponent* Enumerator() const { return enumerator_.get(); }
  quarn::IPluginComponent* Importer() const { return importer_.get(); }
  quarn::IPluginComponent* Exporter() const { return exporter_.get(); }
  quarn::IReaderFactory* ReaderFactory() const { return readerFactory_; }
  quarn::IEncoderFactory* EncoderFactory() const { return encoderFactory_; }
  const PluginLibrary& Library() const { return *library_; }

 private:
  Session() = default;
  // Declared first, destroyed last: the library outlives every pointer into it.
  std::unique_ptr<PluginLibrary> library_;
  Ref<quarn::IPluginComponent> enumerator_, importer_, exporter_;
  // The factories have no IUnknown slots: the reference each query added belongs to its
  // descriptor and is held (and given back) through it.
  quarn::IReaderFactory* readerFactory_ = nullptr;
  quarn::IEncoderFactory* encoderFactory_ = nullptr;
  Ref<quarn::IPluginComponent> readerFactoryRef_, encoderFactoryRef_;
};

/// Component `index` of an enumerator, with a reference; empty when there is none.
Ref<quarn::IPluginComponent> ComponentAt(quarn::IPluginComponent* enumerator, int32_t index);

}  // namespace host
