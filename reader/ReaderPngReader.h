#pragma once
// The reader's own way to PNG pictures (its icons, the style's pictures). Qt reads a picture file
// through the image plugin that names the file's suffix; when none names it, Qt loads every
// installed image plugin (ten, with the libraries behind them) to ask each whether it reads PNG,
// before it falls back to its built-in reader. The reader brings a plugin of its own, built into
// the program, that names "png" and hands the reading to Qt's built-in reader: the same pictures,
// and no other image plugin is loaded for them.
//
// The program registers the plugin with Q_IMPORT_PLUGIN(TReaderPngPlugin).
