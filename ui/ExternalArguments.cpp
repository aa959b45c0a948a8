/*
 * Builds a null-terminated argv from converted copies that the object itself owns.
 */
#include "ui/ExternalArguments.h"

#include "ui/ExternalText.h"

ExternalArguments::ExternalArguments(int argc, const char* const* argv)
{
    for (int i = 0; i < argc; ++i)
        texts.push_back(externalText(argv[i]).toStdString());
    // Pointers are taken only once texts has stopped growing, since reallocation could invalidate
    // them.
    for (const std::string& text : texts)
        pointers.push_back(text.c_str());
    pointers.push_back(nullptr);
}
