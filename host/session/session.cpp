/*
 * Brings the plug-in up in a fixed order: load the library, fetch and Init the enumerator, fetch
 * components 0 and 1, check their kinds, Init them, then query the factories. Open returns null at
 * the first step that fails, and the destructor of the half-built Session gives back what it had
 * obtained.
 */
#include "host/session/session.h"

namespace host {

Ref<quarn::IPluginComponent> ComponentAt(quarn::IPluginComponent* enumerator, int32_t index) {
  auto list = QueryRef<quarn::IComponentEnumerator>(enumerator);
  Ref<quarn::IPluginComponent> component;
  // A false return empties the Ref, whatever the call left in the out slot.
  if (list && !list->GetComponent(index, component.out())) component.reset();
  return component;
}

std::unique_ptr<Session> Session::Open(const std::string& pluginPath, HostObject& hostObject,
                                       std::string* error) {
  std::unique_ptr<Session> s(new Session);
  s->library_ = PluginLibrary::Load(pluginPath, error);
  if (!s->library_) return nullptr;
  s->enumerator_.reset(s->library_->GetPrimaryAudioObject());
  if (!s->enumerator_) {
    if (error) *error = pluginPath + ": handed out no primary object";
    return nullptr;
  }
  s->enumerator_->Init(hostObject.Unknown(), nullptr);
  s->importer_ = ComponentAt(s->enumerator_.get(), 0);
  s->exporter_ = ComponentAt(s->enumerator_.get(), 1);
  // Position and kind must agree: the same two components listed the other way round are refused.
  if (!s->importer_ || s->importer_->GetKind() != 3 || !s->exporter_ || s->exporter_->GetKind() != 4) {
    if (error) *error = pluginPath + ": does not list an import and an export component";
    return nullptr;
  }
  s->importer_->Init(hostObject.Unknown(), nullptr);
  s->exporter_->Init(hostObject.Unknown(), nullptr);
  if ((s->readerFactory_ = Query<quarn::IReaderFactory>(s->importer_.get())))
    s->readerFactoryRef_.reset(s->importer_.get());
  if ((s->encoderFactory_ = Query<quarn::IEncoderFactory>(s->exporter_.get())))
    s->encoderFactoryRef_.reset(s->exporter_.get());
  if (!s->readerFactory_ || !s->encoderFactory_) {
    if (error) *error = pluginPath + ": its components offer no reader or encoder factory";
    return nullptr;
  }
  return s;
}

Session::~Session() {
  readerFactoryRef_.reset();
  encoderFactoryRef_.reset();
  // The enumerator goes last, after the components it listed. Slots that a failed Open left empty
  // are skipped.
  for (Ref<quarn::IPluginComponent>* c : {&exporter_, &importer_, &enumerator_}) {
    if (!*c) continue;
    (*c)->Exit();
    c->reset();
  }
}

}  // namespace host
