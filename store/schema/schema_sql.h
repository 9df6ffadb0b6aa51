// The store's SQL files (store/schema/sql), built into the programs.
#pragma once

extern const char* const kSchemaSql;    // the tables of the current version, for an empty database
extern const char* const kFunctionsSql; // every function, trigger and row policy, made again by each upgrade
extern const char* const kGrantsSql;    // what each role may do, given again by each upgrade
extern const char* const kStep1Sql;     // step-N.sql: from version N-1 to N
extern const char* const kStep2Sql;
extern const char* const kStep3Sql;       // makes version 3's reads table beside the old one
extern const char* const kStep3FinishSql; // once the old reads moved in batches: the rest of version 3
extern const char* const kStep4Sql;
