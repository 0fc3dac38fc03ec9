// Service error texts as the Czech system words them.
#include "services/service_error_text.h"

#include "services/service_manager.h"

namespace zuna::services {

// Maps a handful of service error codes to fixed Czech sentences, without asking the system. It
// keeps no state and gives a text for any code.
std::string serviceErrorText(std::uint32_t code)
{
    switch (code) {
    case kErrorAccessDenied:
        return "Přístup byl odepřen.";
    case kErrorServiceDoesNotExist:
        return "Zadaná služba neexistuje jako nainstalovaná služba.";
    case kErrorServiceExists:
        return "Zadaná služba již existuje.";
    case kErrorServiceAlreadyRunning:
        return "Již je spuštěna instance služby.";
    case kErrorInvalidComputerName:
        return "Název počítače nemá platný formát.";
    case kErrorInvalidName:
        return "Název souboru, adresáře nebo jmenovky svazku má nesprávnou syntaxi.";
    default:
        // Codes without a sentence stay recognisable by number: kErrorServiceNotActive, which has
        // no case, becomes "Chyba 1062".
        return "Chyba " + std::to_string(code);
    }
}

} // namespace zuna::services
