#ifndef ZEMB_TOOLS_SECURITY_ENCIPHEREDCONFIGURATION_H
#define ZEMB_TOOLS_SECURITY_ENCIPHEREDCONFIGURATION_H

// The built-in configuration: the base64url text of its cipher stream,
// enciphered at build time with KeyUtility::defaultKeyText and "SHARK".
// A program that uses it gets the definition from the CMake function
// zemb_embed_enciphered_config(TARGET XML_FILE), which runs the
// encipher-config tool on the XML file.
extern const char zembEncipheredConfiguration[];

#endif
