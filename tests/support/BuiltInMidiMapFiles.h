/*
 * Holds the exact text of the two built-in MIDI map files so tests can compare what the program
 * writes, or reads back, byte for byte. Any change to the quoting, the two-space indent, the blank
 * line after the XML declaration or the CRLF line endings makes such a comparison fail. Both maps
 * name the same eight tracks, indices 0 to 7, in the same order. In the Chromatic map the tracks
 * get consecutive notes, from 36 for index 0 up to 43 for index 7.
 */
#pragma once

// The built-in map files byte for byte, as the program writes them.
inline const char* const chromaticFileText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                             "\r\n"
                                             "<TamborixMidiMap name=\"Chromatic\">\r\n"
                                             "  <Track index=\"0\" name=\"Kick\" note=\"36\"/>\r\n"
                                             "  <Track index=\"1\" name=\"Snare\" note=\"37\"/>\r\n"
                                             "  <Track index=\"2\" name=\"CHH\" note=\"38\"/>\r\n"
                                             "  <Track index=\"3\" name=\"OHH\" note=\"39\"/>\r\n"
                                             "  <Track index=\"4\" name=\"LTom\" note=\"40\"/>\r\n"
                                             "  <Track index=\"5\" name=\"MTom\" note=\"41\"/>\r\n"
                                             "  <Track index=\"6\" name=\"Marac\" note=\"42\"/>\r\n"
                                             "  <Track index=\"7\" name=\"Clap\" note=\"43\"/>\r\n"
                                             "</TamborixMidiMap>\r\n";

// Same layout as the Chromatic text, with only the map name and the notes different. The notes
// still rise with the track index but skip some numbers, running 36, 38, 40, 41, 43, 45, 47 and
// 48. So only track 0 shares its note with the Chromatic map.
inline const char* const whiteKeysFileText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                             "\r\n"
                                             "<TamborixMidiMap name=\"White Keys\">\r\n"
                                             "  <Track index=\"0\" name=\"Kick\" note=\"36\"/>\r\n"
                                             "  <Track index=\"1\" name=\"Snare\" note=\"38\"/>\r\n"
                                             "  <Track index=\"2\" name=\"CHH\" note=\"40\"/>\r\n"
                                             "  <Track index=\"3\" name=\"OHH\" note=\"41\"/>\r\n"
                                             "  <Track index=\"4\" name=\"LTom\" note=\"43\"/>\r\n"
                                             "  <Track index=\"5\" name=\"MTom\" note=\"45\"/>\r\n"
                                             "  <Track index=\"6\" name=\"Marac\" note=\"47\"/>\r\n"
                                             "  <Track index=\"7\" name=\"Clap\" note=\"48\"/>\r\n"
                                             "</TamborixMidiMap>\r\n";
