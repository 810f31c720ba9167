#include "platform/os_error.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace {

// The user's language for messages (LC_ALL, LC_MESSAGES or LANG), as the
// environment names it, with UTF-8 text, which is what the program shows;
// the program itself runs in the "C" locale. Empty when the system has no
// such locale. Made afresh at each call: errors are rare, and glibc keeps
// the locales it loaded.
class MessagesLocale {
public:
    MessagesLocale()
    {
        locale_t messages = newlocale(LC_MESSAGES_MASK, "", static_cast<locale_t>(0));
        if (!messages)
            return;
        // The translations are converted to the locale's character set.
        if (locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", messages)) {
            locale_ = utf8;
            return;
        }
        if (locale_t users = newlocale(LC_CTYPE_MASK, "", messages)) {
            if (std::strcmp(nl_langinfo_l(CODESET, users), "UTF-8") == 0)
                locale_ = users;
            else
                freelocale(users);
            return;
        }
        freelocale(messages);
    }
    MessagesLocale(const MessagesLocale&) = delete;
    MessagesLocale& operator=(const MessagesLocale&) = delete;
    ~MessagesLocale()
    {
        if (locale_)
            freelocale(locale_);
    }

    locale_t get() const { return locale_; }

private:
    locale_t locale_ = static_cast<locale_t>(0);
};

std::string system_message(int code)
{
    MessagesLocale messages;
    if (messages.get())
        return strerror_l(code, messages.get());
    // No such locale here: the messages in their original form.
    char buffer[256] = {};
    // GNU strerror_r returns the message, which may or may not live in buffer.
    return strerror_r(code, buffer, sizeof buffer);
}

} // namespace

std::string os_error_text(int code)
{
    std::string message = system_message(code);
    while (!message.empty() && (message.back() == ' ' || message.back() == '\n' || message.back() == '\r' ||
                                message.back() == '\t'))
        message.pop_back();
    return message + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& error)
{
    if (error.category() == std::system_category() || error.category() == std::generic_category())
        return os_error_text(error.value());
    return error.message();
}

std::string last_os_error_text()
{
    return os_error_text(errno);
}
