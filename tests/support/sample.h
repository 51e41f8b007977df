// The bundled sample: a small line module in the style of an SDTS transfer.
#ifndef SAMPLE_H
#define SAMPLE_H

#include <string>

namespace ddfb {
std::string sample_tr01le01();
}

#endif
