#pragma once
// The build library's numbered message texts (GBK), registered as the string
// table of the module "KivKeil" so that the system's message boxes find them.

// Registers the table and the module once; later calls do nothing.
void RegisterKivKeilStrings();
// The text of a number, or "" when the table has none.
const char* KivKeilString(unsigned id);
