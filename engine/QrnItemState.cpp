/*
 * Turns item states into log numbers and list text: the stream operators print the enum's number,
 * while the list text is looked up by id in the current language and falls back to fixed English
 * words.
 */
#include "engine/QrnItemState.h"

#include <ostream>

#include "shared/core/language.h"

std::ostream& operator<<(std::ostream& out, TQrnState state) { return out << QrnStateNumber(state); }

std::ostream& operator<<(std::ostream& out, TQrnBlobState state) { return out << QrnStateNumber(state); }

std::string QrnBlobStateText(TQrnBlobState blobState) {
    switch (blobState) {
        case TQrnBlobState::Current: return "ok";
        case TQrnBlobState::Refresh: return "refresh";
        case TQrnBlobState::New: return "new";
        case TQrnBlobState::Gone: return "can not be refreshed";
    }
    // Reached only by a value cast from outside the enumerators; without a default label,
    // compilers can warn about a state left out.
    return "???";
}

int QrnBlobStateTextId(TQrnBlobState blobState) {
    // Texts of the generator's table (the reader shows no file list).
    switch (blobState) {
        case TQrnBlobState::Current: return 600;
        case TQrnBlobState::Refresh: return 601;
        case TQrnBlobState::New: return 602;
        case TQrnBlobState::Gone: return 603;
    }
    return 0;
}

std::string QrnBlobStateListText(TQrnBlobState blobState) {
    const int id = QrnBlobStateTextId(blobState);
    const std::string text = id > 0 ? GetLang().GetText(id) : std::string();
    return text.empty() ? QrnBlobStateText(blobState) : text;
}
