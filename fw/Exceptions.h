// The exceptions the layer throws (by value): only where it cannot make a display context or a pen.
#pragma once

#include <exception>

class CException : public std::exception {};

class CResourceException : public CException {
public:
    const char* what() const noexcept override
    {
        return "The system is out of drawing resources: a display context or a pen could not be made.";
    }
};
