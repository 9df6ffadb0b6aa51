// The schema steps that live in files of their own (the later, longer ones).
#pragma once

extern const char* const kStoreSchemaStep3;
