// chk123find - a finding's and a checked file's copy, move and destruction,
// made once in a file of their own, so that they are called where findings
// are copied or moved rather than written out again at every such place.
#include "check/check123.h"

chk123find::chk123find() = default;
chk123find::chk123find(const chk123find &) = default;
chk123find::chk123find(chk123find &&) noexcept = default;
chk123find::~chk123find() = default;

chk123file::chk123file() = default;
chk123file::chk123file(chk123file &&) noexcept = default;
chk123file &chk123file::operator=(chk123file &&) noexcept = default;
chk123file::~chk123file() = default;
