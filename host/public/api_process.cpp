// The public API for programs that own their process, as the ruduzu tool: terminal text,
// interrupts and the run's folder, and what the loads run on.
#include "codecs/image_codecs.h"
#include "confinement.h"
#include "public/api_bridge.h"
#include "roads/eps_module.h"
#include "system/interrupt_cleanup.h"
#include "system/standard_descriptors.h"
#include "system/utf_text.h"

namespace ruduzu {

std::string EscapeForTerminal(const std::string& text) {
  return host::EscapeForTerminal(text);
}

std::string JsonString(const std::string& text) {
  return host::JsonString(text);
}

bool HandleInterrupts(bool runFolder) {
  return host::HandleInterrupts(runFolder);
}

void OpenClosedStandardStreams() {
  host::OpenClosedStandardDescriptors();
}

// The host's messages mark setting names; ToPublic is called without a spelling here, as there are
// no options to take one from.
Result CheckStandardInput() {
  return host::ToPublic(host::CheckStandardInput());
}

Result CheckStandardOutput() {
  return host::ToPublic(host::CheckStandardOutput());
}

bool MakeRunFolder() {
  return host::MakeRunFolder();
}

void MakeRunFolderWhenNeeded() {
  host::MakeRunFolderWhenNeeded();
}

// Looks up each part on its own: one that is missing leaves its failure in found and does not stop
// the search for the others.
Components FindComponents() {
  Components found;
  const host::EpsModule* module = nullptr;
  found.module = host::ToPublic(host::GetEpsModule(&module));
  // The module pointer is read only after a good result; until then it may still be null.
  if (found.module.ok()) found.modulePath = module->path;
  const host::ImageCodecs* codecs = nullptr;
  found.imageLibraries = host::ToPublic(host::GetImageCodecs(&codecs));
  // The same rule holds for codecs.
  if (found.imageLibraries.ok()) found.imageLibraryVersions = codecs->libraryVersions();
  found.confinement = confinement::Bubblewrap();
  // The reason is asked for only when no confinement was found, so a caller finds at most one of
  // the two texts filled.
  if (found.confinement.empty()) found.confinementAbsence = confinement::WhyNone();
  return found;
}

}  // namespace ruduzu
