// s57field - a field's copy, move and destruction (and a DSID's move and
// destruction), made once in a file of their own, so that they are called
// where fields are copied or moved rather than written out again at every
// such place.
#include <utility>

#include "s57/s57cell.h"

namespace s57 {

Field::Field(std::string t, std::string b) : tag(std::move(t)), bytes(std::move(b)) {}
Field::Field(const Field &) = default;
Field::Field(Field &&) noexcept = default;
Field &Field::operator=(Field &&) noexcept = default;
Field::~Field() = default;

Dsid::Dsid() = default;
Dsid &Dsid::operator=(Dsid &&) noexcept = default;
Dsid::~Dsid() = default;

} // namespace s57
