// A host session with the plug-in: loaded, enumerated, every component initialised with
// the host's object; Exit on every component and the releases at the end.
#pragma once

#include <memory>
#include <string>

#include "host/host_object.h"
#include "host/plugin_library.h"

namespace host {

class Session {
 public:
  /// Loads the plug-in and calls Init on the enumerator and both descriptors.
  static std::unique_ptr<Session> Open(const std::string& pluginPath, HostObject& hostObject, std::string* error);
  ~Session();  // Exit on every component, then the releases

  quarn::IPluginComponent* Enumerator() const { return enumerator_; }
  quarn::IPluginComponent* Importer() const { return importer_; }
  quarn::IPluginComponent* Exporter() const { return exporter_; }
  quarn::IReaderFactory* ReaderFactory() const { return readerFactory_; }
  quarn::IEncoderFactory* EncoderFactory() const { return encoderFactory_; }
  const PluginLibrary& Library() const { return *library_; }

 private:
  Session() = default;
  std::unique_ptr<PluginLibrary> library_;
  quarn::IPluginComponent* enumerator_ = nullptr;
  quarn::IPluginComponent* importer_ = nullptr;
  quarn::IPluginComponent* exporter_ = nullptr;
  // The factories' references belong to their descriptors; given back through them.
  quarn::IReaderFactory* readerFactory_ = nullptr;
  quarn::IEncoderFactory* encoderFactory_ = nullptr;
};

}  // namespace host
