/*
 * Brings a plug-in up in a fixed order: load, enumerator, its Init, the two components, their
 * Init, then the factories queried from them. When a step fails, Open returns null and the partly
 * filled Session's destructor gives back what was obtained. The library is a member, so it is
 * unloaded only after the destructor's body has made its last calls into the plug-in.
 */
#include "host/session.h"

#include "host/ref.h"

namespace host {
namespace {

// Gives back the list interface but passes the component's reference to the caller; the result is
// null if GetComponent stores nothing.
quarn::IPluginComponent* ComponentAt(quarn::IPluginComponent* enumerator, int index) {
  auto* list = Query<quarn::IComponentEnumerator>(enumerator);
  if (!list) return nullptr;
  quarn::IPluginComponent* component = nullptr;
  list->GetComponent(index, &component);
  list->Release();
  return component;
}

}  // namespace

std::unique_ptr<Session> Session::Open(const std::string& pluginPath, HostObject& hostObject, std::string* error) {
  std::unique_ptr<Session> s(new Session);
  s->library_ = PluginLibrary::Load(pluginPath, error);
  if (!s->library_) return nullptr;
  s->enumerator_ = s->library_->GetPrimaryAudioObject();
  if (!s->enumerator_) {
    if (error) *error = pluginPath + ": handed out no primary object";
    return nullptr;
  }
  s->enumerator_->Init(hostObject.Unknown(), nullptr);
  s->importer_ = ComponentAt(s->enumerator_, 0);
  s->exporter_ = ComponentAt(s->enumerator_, 1);
  if (!s->importer_ || s->importer_->GetKind() != 3 || !s->exporter_ || s->exporter_->GetKind() != 4) {
    if (error) *error = pluginPath + ": does not list an import and an export component";
    return nullptr;
  }
  s->importer_->Init(hostObject.Unknown(), nullptr);
  s->exporter_->Init(hostObject.Unknown(), nullptr);
  s->readerFactory_ = Query<quarn::IReaderFactory>(s->importer_);
  s->encoderFactory_ = Query<quarn::IEncoderFactory>(s->exporter_);
  if (!s->readerFactory_ || !s->encoderFactory_) {
    if (error) *error = pluginPath + ": its components offer no reader or encoder factory";
    return nullptr;
  }
  return s;
}

Session::~Session() {
  // Done before the loop, whose Release gives up the session's own reference to the component.
  if (readerFactory_) importer_->Release();
  if (encoderFactory_) exporter_->Release();
  // The components go before the enumerator that listed them; null entries are those Open never
  // reached.
  for (quarn::IPluginComponent* c : {exporter_, importer_, enumerator_}) {
    if (!c) continue;
    c->Exit();
    c->Release();
  }
}

}  // namespace host
