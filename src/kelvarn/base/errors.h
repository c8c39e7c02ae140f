#pragma once
// The error hierarchy. Messages are Korean texts shown to the user unchanged.

#include <stdexcept>
#include <string>

namespace kelvarn {

class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A "value error": bad input or a refused value; the message is shown as is.
class InputError : public Error
{
public:
    using Error::Error;
};

// Data that cannot be read or is not of the expected shape.
class DataError : public Error
{
public:
    using Error::Error;
};

// A file-system failure ("OSError").
class FileError : public Error
{
public:
    using Error::Error;
};

// A runtime error with a fixed text (the network error, ...).
class RuntimeError : public Error
{
public:
    using Error::Error;
};

// The user stopped the work.
class CancelledError : public Error
{
public:
    CancelledError() : Error("사용자가 검색을 중지했습니다.") {}
    using Error::Error;
};

}  // namespace kelvarn
