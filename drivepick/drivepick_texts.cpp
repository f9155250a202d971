#include "drivepick/drivepick_texts.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace drivepick {

namespace {

using Lines = std::vector<std::string>;

// Messages by language, then number; "" is an empty line.
const std::array<std::array<Lines, kMessageCount>, kLanguageCount>& MessageLines()
{
    static const std::array<std::array<Lines, kMessageCount>, kLanguageCount> table = {{
        {{
            {"ERROR", "Drive not connected", "Communication Protocol Settings not ok"},
            {"ERROR", "Com Port not ok", "Exit from program"},
            {"Selected series AC4. If you proceed,", "all parameters will be set to the default value",
             "Do you want to proceed ?", "", "Terminal enable must be 0"},
            {"Selected series BR4. If you proceed,", "all parameters will be set to the default value",
             "Do you want to proceed ?", "", "Terminal enable must be 0"},
            {"Selected series already configured", "Do you want to proceed ?"},
            {"Is it permitted to reset the drive ?"},
            {"Do you want select applications (1 or 2) ?"},
            {"Select application 1. If you proceed,", "all parameters will be set to the default value",
             "Do you want proceed ?"},
            {"Select application 2. If you proceed,", "all parameters will be set to the default value",
             "Do you want proceed ?"},
            {"Selection OK"},
            {"Selection NOK"},
            {"Unknown"},
            {"ERROR", "Required series not available", "Exit from program"},
        }},
        {{
            {"ERRORE", "Drive non collegato", "Communication Protocol Settings non ok"},
            {"ERRORE", "Com Port not ok", "Esci dal programma"},
            {"Seleziona series AC4. Se tu procedi allora", "i parametri saranno settati al valore di default",
             "Tu vuoi procedere ?", "", "Morsetto enbale deve essere 0"},
            {"Seleziona series BR4. Se tu procedi allora", "i parametri saranno settati al valore di default",
             "Tu vuoi procedere ?", "", "Morsetto enable deve essere 0"},
            {"Drive series già configurato", "Tu vuoi procedere ?"},
            {"E' permesso resettare il drive ?"},
            {"Tu vuoi selezionare applicazione (1 o 2) ?"},
            {"Seleziona applicazione 1. Se tu procedi allora", "i parametri saranno settati al valore di default",
             "Tu vuoi procedere ?"},
            {"Seleziona applicazione 2. Se tu procedi allora", "i parametri saranno settati al valore di default",
             "Tu vuoi procedere ?"},
            {"Selezione OK"},
            {"Selezione NOK"},
            {"Sconosciuta"},
            {"ERRORE", "La series selezionata not disponibile", "Esci dal programma"},
        }},
        {{
            {"FAUTE", "Unité ne réunie pas", "Communication Protocol Settings pas ok"},
            {"FAUTE", "Com Port not ok", "Tu sors du programme", "", "Terminal activer doit etre 0"},
            {"Sélect série AC4. Si tu procédes alors", "les parameters seront écrits à la valeur de défaut",
             "Est-ce que tu veux démarche?", "", "Terminal activer doit etre 0"},
            {"Sélect série BR4. Si tu procédes alors", "les parameters seront écrits à la valeur de défaut",
             "Est-ce que tu veux démarche?"},
            {"Unité série déjà sélect", "Est-ce que tu veux démarche?"},
            {"Est-ce que permis exécuter reset de l'unité?"},
            {"Est-ce que tu veux sélect application (1 o 2) ?"},
            {"Sélect application 1. Si tu procédes alors", "les parameters seront écrits à la valeur de défaut",
             "Est-ce que tu veux démarche?"},
            {"Sélect application 2. Si tu procédes alors", "les parameters seront écrits à la valeur de défaut",
             "Est-ce que tu veux démarche?"},
            {"Sélection OK"},
            {"Sélection NOK"},
            {"Inconnu"},
            {"FAUTE", "Sélect série pas disponible", "Tu sors du programme"},
        }},
        {{
            {"FEHLER", "Antrieb nicht in Verbindung", "Communication Protocol Settings nicht ok"},
            {"FEHLER", "Com Port nicht ok", "Ausgang von Programm"},
            {"Auserlesener serie AC4. Wenn Sie weitergehen,",
             "als die Parameter zum Standardwert bestimmt sein werden", "Wollen Sie, gehen Sie weiter?", "",
             "Freigabeanschluss muss 0 sein"},
            {"Auserlesener serie BR4. Wenn Sie weitergehen,",
             "als die Parameter zum Standardwert bestimmt sein werden", "Wollen Sie, gehen Sie weiter?", "",
             "Freigabeanschluss muss 0 sein"},
            {"Fahren Sie schon konfigurierte Folge", "Wollen Sie, gehen Sie weiter?"},
            {"Wird ihm erlaubt, den Antrieb umzustellen?"},
            {"Wollen Sie auserlesene Anträge (1 oder 2)?"},
            {"Auserlesener Antrag 1. Wenn Sie weitergehen,",
             "als die Parameter zum Standardwert bestimmt sein werden", "Wollen Sie, gehen Sie weiter?"},
            {"Auserlesener Antrag 2. Wenn Sie weitergehen,",
             "als die Parameter zum Standardwert bestimmt sein werden", "Wollen Sie, gehen Sie weiter?"},
            {"Auswahl OK"},
            {"Auswahl NOK"},
            {"Un wissen Sie"},
            {"FEHLER", "Auserlesener serie nicht verfügbar", "Ausgang von Programm"},
        }},
        {{
            {"ERROR", "Drive desconectado", "Communication Protocol Settings no ok"},
            {"ERROR", "Com Port no ok", "Sales del programa"},
            {"Selecciona serie AC4. Si tú procedes entonces", "los parámetros serán escritos al valor de estándard",
             "Quieres tú proceder ?", "", "Terminal habilitar debe ser 0"},
            {"Selecciona serie BR4. Si tú procedes entonces", "los parámetros serán escritos al valor de estándard",
             "Quieres tú proceder ?", "", "Terminal habilitar debe ser 0"},
            {"Drive serie ya configurada", "Quieres tú proceder ?"},
            {"Es permitido reset la drive ?"},
            {"Quieres tú seleccionar aplicación? (1 or 2) ?"},
            {"Selecciona aplicación 1. Si tú procedes entonces",
             "los parámetros serán escritos al valor de estándard", "Quieres tú proceder ?"},
            {"Selecciona aplicación 2. Si tú procedes entonces",
             "los parámetros serán escritos al valor de estándard", "Quieres tú proceder ?"},
            {"Selecciona OK"},
            {"Selecciona NOK"},
            {"Desconocida"},
            {"ERROR", "serie selecta no disponible", "Sales del programa"},
        }},
    }};
    return table;
}

constexpr std::array<std::array<const char*, kStepCount>, kLanguageCount> kSteps = {{
    {"Ready", "Confirm", "Write serie", "Select application", "Load default", "Save parameter", "End"},
    {"Pronto", "Conferma", "Scrive serie", "Seleziona applicazione", "Parametri di default", "Salva parametri",
     "Fine"},
    {"Allo", "Confirmation", "écrit série", "Sélectionne application", "Chgt param d'usine",
     "Sauvegarde paramètre", "Fin"},
    {"Fertig", "Bestätigung", "Schreibt Reihe", "Wählt Anwendung", "Orginal Daten Laden", "Daten Speichern", "End"},
    {"Listo", "Confirmación", "Escribe serie", "selecciona aplicación", "Cargar parám orig", "Guardar parám", "Fin"},
}};

constexpr std::array<std::array<const char*, kApplicationCount>, kLanguageCount> kApplications = {{
    {"None", "Application 1", "Application 2"},
    {"Nessuna", "Applicazione 1", "Applicazione 2"},
    {"Aucun", "Application 1", "Application 2"},
    {"Keine", "Applikation 1", "Applikation 2"},
    {"Ninguno", "Aplicación 1", "Aplicación 2"},
}};

struct CSeriesEntry {
    int code;
    const char* name;
};

constexpr std::array<CSeriesEntry, 18> kSeries = {{
    {1, "RX40 Asy"},     {2, "RX40 Syn"},     {3, "LF40 AC4"},     {4, "LF40 BR4"},     {7, "RX20 Asy"},
    {8, "RX20 Syn"},     {9, "FanPro Asy"},   {10, "FanPro Syn"},  {11, "LF60 AC4"},    {12, "LF60 BR4"},
    {13, "LF60 S AC4"},  {14, "LF60 S BR4"},  {20, "TQ-K Asy"},    {21, "TQ-K Syn"},    {22, "MVK Sys Asy"},
    {23, "MVK Sys Syn"}, {24, "PX40 Asy"},    {25, "PX40 Syn"},
}};

constexpr std::array<const char*, kLanguageCount> kLanguageEntries = {"English", "Italian", "French", "German",
                                                                      "Spanish"};
constexpr std::array<const char*, kLanguageCount> kLanguageCodes = {"GB", "IT", "FR", "DE", "ES"};

constexpr int kLanguageGerman = 3;
constexpr int kLanguageEnglish = 0;

int Clamp(int value, int count)
{
    return std::clamp(value, 0, count - 1);
}

std::string PadRight(std::string text, std::size_t width)
{
    const std::size_t n = CharacterCount(text);
    if (n < width)
        text.append(width - n, ' ');
    return text;
}

// Widths of a message's lines: 48, then 51 (German 55, English message 4 54),
// then 40; an empty line and the line after it stay as they are.
std::vector<std::size_t> MessageWidths(int language, int message, const Lines& lines)
{
    std::vector<std::size_t> widths(lines.size(), 0);
    if (message == kMsgUnknownSeries) {
        widths[0] = 22;
        return widths;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty() || (i > 0 && lines[i - 1].empty()))
            continue;
        if (i == 0)
            widths[i] = 48;
        else if (i == 1)
            widths[i] = language == kLanguageGerman                                   ? 55
                        : (language == kLanguageEnglish && message == kMsgAlreadyConfigured) ? 54
                                                                                       : 51;
        else if (i == 2)
            widths[i] = 40;
    }
    return widths;
}

template <std::size_t N>
std::array<std::array<std::string, N>, kLanguageCount>
LayOut(const std::array<std::array<const char*, N>, kLanguageCount>& table, std::size_t width)
{
    std::array<std::array<std::string, N>, kLanguageCount> out;
    for (int l = 0; l < kLanguageCount; ++l)
        for (std::size_t i = 0; i < N; ++i)
            out[l][i] = FixedWidthText({table[l][i]}, {width});
    return out;
}

} // namespace

std::size_t CharacterCount(std::string_view utf8)
{
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string FixedWidthText(const std::vector<std::string>& lines, const std::vector<std::size_t>& widths)
{
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += PadRight(lines[i], i < widths.size() ? widths[i] : 0);
        out += "\n\r";
    }
    return out;
}

const std::string& MessageText(int language, int message)
{
    static const auto laidOut = [] {
        std::array<std::array<std::string, kMessageCount>, kLanguageCount> out;
        for (int l = 0; l < kLanguageCount; ++l)
            for (int m = 0; m < kMessageCount; ++m) {
                const Lines& lines = MessageLines()[l][m];
                out[l][m] = FixedWidthText(lines, MessageWidths(l, m, lines));
            }
        return out;
    }();
    return laidOut[Clamp(language, kLanguageCount)][Clamp(message, kMessageCount)];
}

const std::string& StepName(int language, int step)
{
    static const auto laidOut = LayOut(kSteps, 48);
    return laidOut[Clamp(language, kLanguageCount)][Clamp(step, kStepCount)];
}

const std::string& ApplicationName(int language, int application)
{
    static const auto laidOut = LayOut(kApplications, 15);
    return laidOut[Clamp(language, kLanguageCount)][Clamp(application, kApplicationCount)];
}

std::optional<std::string> SeriesName(int code)
{
    for (const CSeriesEntry& e : kSeries)
        if (e.code == code)
            return PadRight(e.name, kSeriesNameWidth);
    return std::nullopt;
}

const std::string& UnknownSeriesText()
{
    static const std::string text = PadRight("UnKnow", kSeriesNameWidth);
    return text;
}

std::string_view LanguageEntry(int language)
{
    return kLanguageEntries[Clamp(language, kLanguageCount)];
}

std::string_view LanguageCode(int language)
{
    return kLanguageCodes[Clamp(language, kLanguageCount)];
}

int LanguageFromCode(std::string_view code)
{
    for (int l = 0; l < kLanguageCount; ++l)
        if (code == kLanguageCodes[l])
            return l;
    return kLanguageEnglish;
}

} // namespace drivepick
