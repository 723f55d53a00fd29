#pragma once

#include <string>
#include <system_error>

// The texts a person reads, in the user's language. Each is written in the code once, in English,
// and looked up in the program's catalogue of translations (po/, one file per language): through
// gettext on Linux, from a table compiled into the program on Windows. English is the text wherever
// the catalogue holds no translation or no other language is wanted.
//
// A program that speaks its user's language calls UseUserLanguage() once, before its first text: the
// converter, and the windows for their box of warnings (their own texts and fixed messages are not in
// the catalogue). Until then, and in every program that never calls it (the tests of the core and of
// the windows), every text is the English one and the system's reasons are plain English.

// Takes the user's language for this program's texts and for the system's reasons: the locale of
// the environment on Linux (LANG, LC_ALL, LC_MESSAGES, LANGUAGE), with the catalogue found relative
// to the program, in a build tree and in an installed copy alike; the user's UI language on Windows.
void UseUserLanguage();

// `english` in the user's language; `english` itself when there is no translation. The pointer
// stays valid for the life of the program.
const char* Translate(const char* english);

// The form for the number `n` of a text with a singular and a plural, in the user's language.
const char* TranslatePlural(const char* singular, const char* plural, unsigned long n);

// Marks a text for the catalogue where it is defined, to be looked up with Translate() where it is
// used (a table of names, say).
constexpr const char* TranslateLater(const char* english)
{
    return english;
}

// A text with a singular and a plural, marked for the catalogue where it is defined, to be looked up
// with TranslatePlural() where it is used.
struct PluralText {
    const char* singular;
    const char* plural;
};
constexpr PluralText TranslatePluralLater(const char* singular, const char* plural)
{
    return {singular, plural};
}

// The system's reason for `error`, in the user's language where the system has it in that language,
// otherwise in plain English. UTF-8, as every text here.
std::string SystemReason(const std::error_code& error);
