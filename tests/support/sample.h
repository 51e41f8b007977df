// The bundled sample: a small line module in the style of an SDTS transfer; a
// large file made of it; a catalogue module.
#ifndef SAMPLE_H
#define SAMPLE_H

#include <string>
#include <utility>
#include <vector>

namespace ddfb {
std::string sample_tr01le01();
// The sample's DDR followed by its three data records `times` times over:
// a large file to browse.
std::string sample_repeated(long times);
// A catalogue module: one CATD record (RCID, FILE, IMPL) per entry of FILE
// and IMPL values, in order.
std::string catalogue_module(const std::vector<std::pair<std::string, std::string>> &entries);
}

#endif
