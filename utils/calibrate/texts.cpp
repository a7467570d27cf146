// The program's own text table: 36 texts in six languages. The texts are
// written here as UTF-8, one a line, and turned into Windows-1252 bytes when
// the program is compiled; a character Windows-1252 cannot hold, or a
// language with a text too few or too many, stops the build.
#include <array>
#include <cstdint>

#include "utils/calibrate/tintarol.h"

namespace tintarol {

namespace {

// Windows-1252 equals Unicode for 20h to 7Eh and A0h to FFh, so those codes pass with their number
// unchanged; the rest goes through the table. Control characters, 7Fh and U+0080 to U+009F have no
// entry and end in the throw. The line feeds of the literals do not get here: the Language
// constructor takes them out first.
consteval char Cp1252(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<char>(c);
    // The step through unsigned char keeps the bits where char is signed: U+00FC becomes the byte
    // FCh, whatever number the char then shows.
    if (c >= 0xA0 && c <= 0xFF) return static_cast<char>(static_cast<unsigned char>(c));
    // The characters Windows-1252 keeps in 80h to 9Fh, where code and byte differ: U+20AC becomes
    // 80h. The bytes 81h, 8Dh, 8Fh, 90h and 9Dh are missing because the code page assigns them no
    // character.
    constexpr struct {
        char32_t from;
        unsigned char to;
    } kHigh[] = {{0x20AC, 0x80}, {0x201A, 0x82}, {0x0192, 0x83}, {0x201E, 0x84}, {0x2026, 0x85}, {0x2020, 0x86},
                 {0x2021, 0x87}, {0x02C6, 0x88}, {0x2030, 0x89}, {0x0160, 0x8A}, {0x2039, 0x8B}, {0x0152, 0x8C},
                 {0x017D, 0x8E}, {0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94}, {0x2022, 0x95},
                 {0x2013, 0x96}, {0x2014, 0x97}, {0x02DC, 0x98}, {0x2122, 0x99}, {0x0161, 0x9A}, {0x203A, 0x9B},
                 {0x0153, 0x9C}, {0x017E, 0x9E}, {0x0178, 0x9F}};
    for (const auto& h : kHigh)
        if (h.from == c) return static_cast<char>(h.to);
    // In a consteval function a throw that is reached makes the call no constant expression, so
    // the compiler rejects the text; nothing is thrown at run time.
    throw "a text holds a character that Windows-1252 cannot hold";
}

// One language: its texts as Windows-1252 bytes, each ended by a zero.
template <std::size_t N>
struct Language {
    // N is the length of the UTF-8 literal with its terminator. A character of one to three UTF-8
    // bytes becomes one byte and a line feed becomes one zero, so the result fits in N; the unused
    // tail stays zero.
    char bytes[N] = {};
    // Offset of the first byte of each text in bytes; start[0] stays 0. A 16-bit offset reaches
    // 65535, so a language's block must stay below 64 KB.
    std::uint16_t start[kTexts] = {};

    // Decodes the literal in one pass: lead byte, continuation bytes, then either a line end or
    // one stored character. N is deduced from the literal, so the type changes with its length.
    consteval explicit Language(const char8_t (&utf8)[N]) {
        // The raw literals begin with the line break after the opening parenthesis. Taken as a
        // text, it would be an empty text 0 and move the others up by one id.
        std::size_t in = utf8[0] == u8'\n' ? 1 : 0;
        std::size_t out = 0;
        int text = 0;
        // Stops before the literal's own terminating zero, which is not part of a text.
        while (in + 1 < N) {
            const unsigned lead = utf8[in];
            char32_t c;
            int more;
            // The lead byte tells how many continuation bytes follow and gives the top bits.
            // Four-byte sequences are refused together with stray continuation bytes; they code
            // characters above U+FFFF, which Windows-1252 lacks.
            if (lead < 0x80) c = lead, more = 0;
            else if ((lead & 0xE0) == 0xC0) c = lead & 0x1F, more = 1;
            else if ((lead & 0xF0) == 0xE0) c = lead & 0x0F, more = 2;
            else throw "not UTF-8";
            ++in;
            for (int k = 0; k < more; ++k, ++in) {
                // Checked before the byte is used: a sequence cut off by the end of the literal,
                // or followed by a byte outside 80h to BFh, stops the build.
                if (in + 1 >= N || (utf8[in] & 0xC0) != 0x80) throw "not UTF-8";
                // Six more bits per continuation byte: ü is C3h BCh, so c starts as 3 and becomes
                // 3 * 64 + 3Ch = FCh.
                c = (c << 6) | (utf8[in] & 0x3F);
            }
            // A line feed closes the text, and the next one starts right behind the zero. After
            // the last of the 36 texts the count is 36, which has no entry in start, hence the
            // test.
            if (c == U'\n') {
                bytes[out++] = '\0';
                if (++text < kTexts) start[text] = static_cast<std::uint16_t>(out);
                continue;
            }
            // Reached when a character follows the 36th line feed. An extra empty line has no
            // character to trip this and is caught by the count below.
            if (text >= kTexts) throw "a language has more texts than the table";
            bytes[out++] = Cp1252(c);
        }
        // Counts line feeds, so the last text needs one too, and the closing parenthesis has to
        // stand on a line of its own. With 35 lines the count ends at 35 and the build stops.
        if (text != kTexts) throw "a language needs every text of the table, one a line";
    }
};

// The line number, counted from 0, is the id given to Text, so a text can be reworded but not
// moved, and both Cancel lines (ids 6 and 12) have to stay. The other languages follow the same
// order. An ampersand marks the underlined letter of a control; nothing compares these letters
// with kLetters, so the two must be changed together.
constexpr Language kEnglish{u8R"(
Varnock Monitor Calibration
&Standard
&Advanced
&Restore to Default
&Back
&Next
Cancel
Restore to default.  Are you sure?
Adjust the scroll bar until the flashing star is just visible.
Adjust the scroll bar until the brightness of the rectangle is uniform and the moving bands have almost disappeared.
Calibration is completed
OK
Cancel
Save current setting. Are you sure?
Monitor calibration runs only with a display which supports more than 256 colors.  If your display supports 256 or more colors, set the display color setting to 256 or more in Windows Control Panel.
Red Calibration
Green Calibration
Blue Calibration
Page
S&croll
Your settings are far from the normal setting values.  If the setting is incorrect, it may produce wrong color printing.  Do you want to start again?
Ab&out
Select the calibration method
Standard calibration mode
Precise calibration mode
Data will be restored to Default
Click here to return to previous dialog
Click here to go to the next dialog
Click here to cancel monitor calibration
The star becomes lighter by moving the scroll bar to the right
The shading of the moving bands is changed by moving the scroll bar
Accept the monitor calibration
Discard the monitor calibration
Click here to stop/start scrolling.
About
The calibration could not be saved.
)"};

// Language 1. The marked letters are I, B, W, Z, S, E and T in the order of kLetters; zurücksetzen
// is marked at its T, as Z belongs to Zurück.
constexpr Language kGerman{u8R"(
Varnock Bildschirm-Kalibration
&Standard
&Erweitert
Auf Standardwerte zurückse&tzen
&Zurück
&Weiter
Abbrechen
Auf Standardwerte zurücksetzen.  Sind Sie sicher?
Verschieben Sie die Bildlaufleiste, bis der blinkende Stern gerade sichtbar ist.
Verschieben Sie die Bildlaufleiste, bis die Helligkeit des Rechtecks gleichmäßig ist und die bewegten Streifen fast verschwunden sind.
Die Kalibration ist abgeschlossen
OK
Abbrechen
Aktuelle Einstellung speichern. Sind Sie sicher?
Die Bildschirm-Kalibration läuft nur mit einer Anzeige, die mehr als 256 Farben darstellt.  Wenn Ihre Anzeige 256 oder mehr Farben darstellen kann, stellen Sie in der Windows-Systemsteuerung 256 oder mehr Farben ein.
Kalibration Rot
Kalibration Grün
Kalibration Blau
Seite
&Bewegen
Ihre Einstellungen weichen stark von den normalen Werten ab.  Eine falsche Einstellung kann zu falschen Farben beim Drucken führen.  Möchten Sie von vorn beginnen?
&Info
Wählen Sie die Kalibrationsmethode
Standard-Kalibration
Genaue Kalibration
Die Daten werden auf die Standardwerte zurückgesetzt
Hier klicken, um zum vorigen Dialog zurückzukehren
Hier klicken, um zum nächsten Dialog zu gehen
Hier klicken, um die Bildschirm-Kalibration abzubrechen
Der Stern wird heller, wenn Sie die Bildlaufleiste nach rechts verschieben
Die Schattierung der bewegten Streifen ändert sich mit der Bildlaufleiste
Die Bildschirm-Kalibration übernehmen
Die Bildschirm-Kalibration verwerfen
Hier klicken, um die Bewegung anzuhalten/zu starten.
Info
Die Kalibration konnte nicht gespeichert werden.
)"};

// Language 2. The accented letters take two bytes here and one in the table: the À of text 34 is
// C3h 80h in UTF-8 and C0h in Windows-1252.
constexpr Language kFrench{u8R"(
Varnock Calibrage de l'écran
&Standard
&Avancé
&Rétablir les valeurs par défaut
&Précédent
Sui&vant
Annuler
Rétablir les valeurs par défaut.  Êtes-vous sûr ?
Déplacez la barre de défilement jusqu'à ce que l'étoile clignotante soit tout juste visible.
Déplacez la barre de défilement jusqu'à ce que la luminosité du rectangle soit uniforme et que les bandes mobiles aient presque disparu.
Le calibrage est terminé
OK
Annuler
Enregistrer les réglages actuels. Êtes-vous sûr ?
Le calibrage de l'écran ne fonctionne qu'avec un affichage de plus de 256 couleurs.  Si votre affichage permet 256 couleurs ou plus, réglez l'affichage sur 256 couleurs ou plus dans le Panneau de configuration de Windows.
Calibrage du rouge
Calibrage du vert
Calibrage du bleu
Page
&Mouvement
Vos réglages sont très éloignés des valeurs normales.  Un réglage incorrect peut donner des couleurs fausses à l'impression.  Voulez-vous recommencer ?
&Détails
Choisissez la méthode de calibrage
Calibrage standard
Calibrage précis
Les données seront rétablies aux valeurs par défaut
Cliquez ici pour revenir au dialogue précédent
Cliquez ici pour passer au dialogue suivant
Cliquez ici pour annuler le calibrage de l'écran
L'étoile devient plus claire quand la barre de défilement va vers la droite
La teinte des bandes mobiles change avec la barre de défilement
Accepter le calibrage de l'écran
Abandonner le calibrage de l'écran
Cliquez ici pour arrêter/démarrer le mouvement.
À propos
Le calibrage n'a pas pu être enregistré.
)"};

// Language 3. Back is marked at its O, as V belongs to Volgende; the seven letters of a language
// have to differ from one another.
constexpr Language kDutch{u8R"(
Varnock Monitorkalibratie
&Standaard
&Geavanceerd
Standaardwaarden &herstellen
V&orige
&Volgende
Annuleren
Standaardwaarden herstellen.  Weet u het zeker?
Verschuif de schuifbalk tot de knipperende ster net zichtbaar is.
Verschuif de schuifbalk tot de helderheid van de rechthoek gelijkmatig is en de bewegende banden bijna verdwenen zijn.
De kalibratie is voltooid
OK
Annuleren
Huidige instelling opslaan. Weet u het zeker?
Monitorkalibratie werkt alleen met een beeldscherm dat meer dan 256 kleuren ondersteunt.  Als uw beeldscherm 256 of meer kleuren ondersteunt, stel dan in het Configuratiescherm van Windows 256 of meer kleuren in.
Kalibratie rood
Kalibratie groen
Kalibratie blauw
Pagina
Sc&rollen
Uw instellingen wijken sterk af van de normale waarden.  Een onjuiste instelling kan verkeerde kleuren bij het afdrukken geven.  Wilt u opnieuw beginnen?
&Info
Kies de kalibratiemethode
Standaard kalibratie
Nauwkeurige kalibratie
De gegevens worden teruggezet naar de standaardwaarden
Klik hier om terug te gaan naar het vorige venster
Klik hier om naar het volgende venster te gaan
Klik hier om de monitorkalibratie te annuleren
De ster wordt lichter als u de schuifbalk naar rechts verschuift
De schaduw van de bewegende banden verandert met de schuifbalk
De monitorkalibratie accepteren
De monitorkalibratie verwerpen
Klik hier om het scrollen te stoppen/starten.
Info
De kalibratie kon niet worden opgeslagen.
)"};

// Language 4. The ampersand may stand inside a text, as in Gjenopprett &utgangsverdier, whose U is
// the last letter of this language's string in kLetters.
constexpr Language kNorwegian{u8R"(
Varnock Skjermkalibrering
&Standard
&Avansert
Gjenopprett &utgangsverdier
&Tilbake
&Neste
Avbryt
Gjenopprett utgangsverdiene.  Er du sikker?
Flytt rullefeltet til den blinkende stjernen så vidt er synlig.
Flytt rullefeltet til lysstyrken i rektangelet er jevn og de bevegelige båndene nesten er borte.
Kalibreringen er fullført
OK
Avbryt
Lagre gjeldende innstilling. Er du sikker?
Skjermkalibrering kjører bare på en skjerm som støtter mer enn 256 farger.  Hvis skjermen støtter 256 eller flere farger, still inn 256 eller flere farger i Kontrollpanel i Windows.
Kalibrering av rødt
Kalibrering av grønt
Kalibrering av blått
Side
&Rulling
Innstillingene dine er langt fra de normale verdiene.  Gale innstillinger kan gi feil farger ved utskrift.  Vil du begynne på nytt?
&Om
Velg kalibreringsmetode
Standard kalibrering
Nøyaktig kalibrering
Dataene blir satt tilbake til utgangsverdiene
Klikk her for å gå tilbake til forrige dialog
Klikk her for å gå til neste dialog
Klikk her for å avbryte skjermkalibreringen
Stjernen blir lysere når rullefeltet flyttes mot høyre
Skyggeleggingen av de bevegelige båndene endres med rullefeltet
Godta skjermkalibreringen
Forkast skjermkalibreringen
Klikk her for å stoppe/starte rullingen.
Om
Kalibreringen kunne ikke lagres.
)"};

// Language 5, the last one. A further language needs its own literal, a column in kTable, an entry
// in both arrays below, a larger kLanguages and a wider digit range in LanguageOf.
constexpr Language kSwedish{u8R"(
Varnock Bildskärmskalibrering
&Standard
&Avancerad
Åters&täll standardvärden
&Bakåt
&Nästa
Avbryt
Återställ standardvärden.  Är du säker?
Flytta rullningslisten tills den blinkande stjärnan nätt och jämnt syns.
Flytta rullningslisten tills rektangelns ljusstyrka är jämn och de rörliga banden nästan har försvunnit.
Kalibreringen är klar
OK
Avbryt
Spara aktuell inställning. Är du säker?
Bildskärmskalibrering fungerar bara med en bildskärm som visar fler än 256 färger.  Om bildskärmen kan visa 256 eller fler färger, ställ in 256 eller fler färger i Kontrollpanelen i Windows.
Kalibrering av rött
Kalibrering av grönt
Kalibrering av blått
Sida
&Rullning
Dina inställningar ligger långt från de normala värdena.  Felaktiga inställningar kan ge fel färger vid utskrift.  Vill du börja om?
&Om
Välj kalibreringsmetod
Standardkalibrering
Noggrann kalibrering
Data återställs till standardvärden
Klicka här för att gå tillbaka till föregående dialog
Klicka här för att gå till nästa dialog
Klicka här för att avbryta bildskärmskalibreringen
Stjärnan blir ljusare när rullningslisten flyttas åt höger
Skuggningen av de rörliga banden ändras med rullningslisten
Godkänn bildskärmskalibreringen
Förkasta bildskärmskalibreringen
Klicka här för att stoppa/starta rullningen.
Om
Kalibreringen kunde inte sparas.
)"};

// Checks nothing itself; kTable calls it with the ids 0 to 35 alone.
template <std::size_t N>
constexpr const char* At(const Language<N>& l, int id) {
    return l.bytes + l.start[id];
}

// One pointer per language and text, the six languages of a text side by side.
constexpr auto kTable = [] {
    // The order inside the braces is the language number that LanguageOf returns, and it must
    // match the order of kAcceleratorTables and kLetters. The pointers lead into the constexpr
    // objects above, which live as long as the program, so callers of Text need not free or copy
    // anything.
    std::array<std::array<const char*, kLanguages>, kTexts> t{};
    for (int id = 0; id < kTexts; ++id)
        t[id] = {At(kEnglish, id), At(kGerman, id), At(kFrench, id), At(kDutch, id), At(kNorwegian, id),
                 At(kSwedish, id)};
    return t;
}();

// Indexed by language, in the order of the kTable columns. AcceleratorTableName hands a name out
// unchanged, so its spelling has to match that of the table it stands for.
constexpr const char* kAcceleratorTables[kLanguages] = {"MyAccelaratorsENG", "MyAccelaratorsGER",
                                                        "MyAccelaratorsFRE", "MyAccelaratorsDUT",
                                                        "MyAccelaratorsNOR", "MyAccelaratorsSWE"};
// About, Scroll, Next, Back, Standard, Advanced, Restore.
constexpr const char* kLetters[kLanguages] = {"OCNBSAR", "IBWZSET", "DMVPSAR", "IRVOSGH", "ORNTSAU", "ORNBSAT"};

}  // namespace

// Text(1, 5) gives the German "&Weiter". A language or id outside the table gives an empty string
// instead of null, so the result can be used without a test.
const char* Text(int language, int id) {
    if (language < 0 || language >= kLanguages || id < 0 || id >= kTexts) return "";
    return kTable[static_cast<std::size_t>(id)][static_cast<std::size_t>(language)];
}

// Looks at the first character alone: "3" and "35" give Dutch, while " 3", "0", "6" and an empty
// line give English, as null does.
int LanguageOf(const char* command_line) {
    if (command_line == nullptr) return 0;
    const char c = command_line[0];
    return c >= '1' && c <= '5' ? c - '0' : 0;
}

// An unknown language gets the English name, where Text would answer with an empty string.
const char* AcceleratorTableName(int language) {
    return kAcceleratorTables[language >= 0 && language < kLanguages ? language : 0];
}

// The string runs parallel to kLetterCommands: for German, position 2 is 'W' and
// kLetterCommands[2] is 11, the command of Next. An unknown language gets the English letters.
const char* AcceleratorLetters(int language) { return kLetters[language >= 0 && language < kLanguages ? language : 0]; }

}  // namespace tintarol
