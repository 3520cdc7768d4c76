// SPDX-License-Identifier: GPL-3.0-or-later
// The File menu's worksheet commands: a PDF or a printed worksheet of the
// current line or of a whole text file, plain or for practice.
#pragma once

class FeatureHost;

void InstallWorksheetMenu(FeatureHost& host);
