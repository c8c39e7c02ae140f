#pragma once
// The value layer's missing-key error ("KeyError"): a lookup that found no entry. Handlers that turn
// the value errors of bad records into messages catch it with them.

#include "kelvarn/base/errors.h"

namespace kelvarn {

class MissingKeyError : public Error
{
public:
    using Error::Error;
};

} // namespace kelvarn
