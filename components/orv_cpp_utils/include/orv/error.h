#pragma once

#include <exception>
#include <string>

namespace Orv {

// Root of every error the program throws. The whole text is composed once, when
// the error is made, so what() is cheap and stays valid for the error's life.
// Never thrown itself: it is the type through which any error can be caught.
class Error : public std::exception {
public:
    const char* what() const noexcept override;

protected:
    // text carries every prefix already; file and line are the throw site's.
    Error(const std::string& text, const char* file, int line);

private:
    std::string m_Message;
};

}  // namespace Orv
