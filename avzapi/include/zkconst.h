/*
 * Public constants of the Zelkon API: status codes, flag words, limits,
 * defaults, colours, font faces and the codes of properties, value types,
 * list modes and moves.
 *
 * Plain C, usable from C and C++. Every constant is a #define so that it can
 * appear in preprocessor conditions and as a case label. Values above INT_MAX
 * carry a U suffix so that they keep their unsigned 32-bit value everywhere.
 * Each family is defined in one place; flag constants of one family are
 * distinct bits unless their comment names a combination.
 */
#ifndef ZKCONST_H
#define ZKCONST_H

/* ==== Status codes ==================================================== */

/* Success, and the bit that marks a library status (as opposed to a
 * platform status, which is a positive value masked with 0x3fff). */
#define ZKSUCCESS 0
#define ZKAPI_ERROR 0x80000000U

/* Status categories: the base of each category, ZKAPI_ERROR plus the
 * category number times 0x100. */
#define ZKPKG_MAIN 0x80000100U
#define ZKPKG_SESSION 0x80000200U
#define ZKPKG_ADDIN 0x80000300U
#define ZKPKG_USER 0x80000400U
#define ZKPKG_SERVER 0x80000500U
#define ZKPKG_DATABASE 0x80000600U
#define ZKPKG_ACL 0x80000700U
#define ZKPKG_FORM 0x80000800U
#define ZKPKG_VIEW 0x80000900U
#define ZKPKG_FIELD 0x80000A00U
#define ZKPKG_COLUMN 0x80000B00U
#define ZKPKG_AGENT 0x80000C00U
#define ZKPKG_INDEX 0x80000D00U
#define ZKPKG_DOCUMENT 0x80000E00U
#define ZKPKG_ITEM 0x80000F00U
#define ZKPKG_VIEWCELL 0x80001000U
#define ZKPKG_ATTACHMENT 0x80001100U
#define ZKPKG_MAIL 0x80001200U
#define ZKPKG_COMPOSITE 0x80001300U
#define ZKPKG_CDRECORD 0x80001400U
#define ZKPKG_TEXTLIST 0x80001500U
#define ZKPKG_DATETIME 0x80001600U
#define ZKPKG_DATETIMELIST 0x80001700U
#define ZKPKG_NUMBERLIST 0x80001800U
#define ZKPKG_FOLDER 0x80001900U
#define ZKPKG_NAVIGATOR 0x80001A00U
#define ZKPKG_SUBFORM 0x80001B00U

/* Library status codes: category base plus the number within the category,
 * counted from 1. Each one has its text in the library's message table. */
#define ZKFAIL_PROGRAM 0x80000101U
#define ZKFAIL_ILLEGAL_ENUM 0x80000102U
#define ZKFAIL_NULL_PARAMETER 0x80000103U
#define ZKFAIL_OVERFLOW 0x80000104U
#define ZKFAIL_DUPLICATE 0x80000105U
#define ZKFAIL_BAD_FORMAT 0x80000106U
#define ZKFAIL_END_OF_DATA 0x80000107U
#define ZKFAIL_DATA_UNAVAIL 0x80000108U
#define ZKFAIL_READONLY_PROPERTY 0x80000109U
#define ZKFAIL_INVALID_CONVERT 0x8000010AU
#define ZKFAIL_INVALID_PROPERTY 0x8000010BU
#define ZKFAIL_NO_ACTION 0x8000010CU
#define ZKFAIL_INVALID_FORMULA 0x8000010DU
#define ZKFAIL_ACTIVE_RESULT 0x8000010EU
#define ZKFAIL_NOT_FOUND 0x8000010FU
#define ZKFAIL_NOT_SUPPORTED 0x80000110U
#define ZKFAIL_OUT_OF_MEMORY 0x80000111U
#define ZKFAIL_INVALID_HANDLE 0x80000112U
#define ZKFAIL_ZELKON_VERSION 0x80000201U
#define ZKFAIL_VANTRA_VERSION 0x80000202U
#define ZKFAIL_NOT_INIT 0x80000203U
#define ZKFAIL_NO_VANTRAINI 0x80000204U
#define ZKFAIL_THREAD_NOT_INIT 0x80000205U
#define ZKFAIL_NOT_TERM 0x80000206U
#define ZKFAIL_ADDIN_TERM 0x80000301U
#define ZKFAIL_INVALID_CERTIFIER 0x80000401U
#define ZKFAIL_LOCAL_SERVER 0x80000501U
#define ZKFAIL_REMOTE_SERVER 0x80000502U
#define ZKFAIL_INVALID_DATABASE 0x80000601U
#define ZKFAIL_INVALID_FORM 0x80000801U
#define ZKFAIL_FORM_UNAVAIL 0x80000802U
#define ZKFAIL_DUPLICATE_FIELD_NAME 0x80000803U
#define ZKFAIL_INVALID_VIEW 0x80000901U
#define ZKFAIL_INVALID_FIELD 0x80000A01U
#define ZKFAIL_SHARED_FIELD_NOT_FOUND 0x80000A02U
#define ZKFAIL_INVALID_FIELD_NAME 0x80000A03U
#define ZKFAIL_INVALID_COLUMN 0x80000B01U
#define ZKFAIL_INVALID_AGENT 0x80000C01U
#define ZKFAIL_INVALID_INDEX 0x80000D01U
#define ZKFAIL_NO_VIEW 0x80000D02U
#define ZKFAIL_NO_HIERARCHY 0x80000D03U
#define ZKFAIL_INVALID_INDEXKEY 0x80000D04U
#define ZKFAIL_INVALID_DOCUMENT 0x80000E01U
#define ZKFAIL_DESIGN_DOCUMENT 0x80000E02U
#define ZKFAIL_INVALID_ITEM 0x80000F01U
#define ZKFAIL_INVALID_ATTACHMENT 0x80001101U
#define ZKFAIL_NO_RECIPIENT 0x80001201U
#define ZKFAIL_INVALID_COMPOSITE 0x80001301U
#define ZKFAIL_INVALID_IMPEXP 0x80001302U
#define ZKFAIL_INVALID_FONT 0x80001303U
#define ZKFAIL_INVALID_DATETIME 0x80001601U
#define ZKFAIL_INVALID_FOLDER 0x80001901U
#define ZKFAIL_INVALID_NAVIGATOR 0x80001A01U
#define ZKFAIL_INVALID_SUBFORM 0x80001B01U
#define ZKFAIL_NESTED_SUBFORM 0x80001B02U

/* ==== Library, session and settings =================================== */

/* Flags of _ZKInit. */
#define ZKINITF_NO_KVAPI 0x1
#define ZKINITF_SET_INI 0x2
#define ZKINITF_THREAD 0x4

/* Flags of ZKTerm. */
#define ZKTERMF_SAVE_DOCS 0x1
#define ZKTERMF_NO_KVAPI 0x2
#define ZKTERMF_THREAD 0x4
#define ZKTERMF_ON_LAST_THREAD 0x8

/* Platform release levels. */
#define ZKVERSION_KV_R1 1
#define ZKVERSION_KV_R2 82
#define ZKVERSION_KV_R3 94
#define ZKVERSION_KV_R4 119

/* Session property codes of ZKGetProperty and ZKSetProperty. Numbers and
 * booleans cross as 32-bit integers, the others as NUL-terminated texts. */
#define ZKSESSION_LOCAL_SERVER 1
#define ZKSESSION_TRUNCATE_TEXT 2
#define ZKSESSION_KEEP_MAILDB_OPEN 3
#define ZKSESSION_ABBREVIATE_NAMES 4
#define ZKSESSION_SUMMARY_LIMIT 5
#define ZKSESSION_DELAY_COMMIT 6
#define ZKSESSION_STRICT_BIND 7
#define ZKSESSION_FETCH_DESIGN_FORMULA 8
#define ZKSESSION_DOCOPEN_DESIGN 9
#define ZKSESSION_USER_NAME 10
#define ZKSESSION_TIME_ZONE 11
#define ZKSESSION_DST 12
#define ZKSESSION_SERVER_ID 13
#define ZKSESSION_NEWLINE_DELIM 14
#define ZKSESSION_VANTRA_RELEASE 15
#define ZKSESSION_TASK_NAME 16
#define ZKSESSION_VIEW_CACHE_ROWS 17
#define ZKSESSION_READ_SUBFORM_FIELDS 18
#define ZKSESSION_MAX_DB_SIZE 19
#define ZKSESSION_VANTRA_BUILD 20
#define ZKSESSION_STRICT_BIND_COMPUTE 21

/* Database property codes of ZKDatabaseGetProperty and ZKDatabaseSetProperty. */
#define ZKDATABASE_SUMMARY_LIMIT 1
#define ZKDATABASE_DELAY_COMMIT 2
#define ZKDATABASE_STRICT_BIND 3
#define ZKDATABASE_FETCH_DESIGN_FORMULA 4
#define ZKDATABASE_DOCOPEN_DESIGN 5
#define ZKDATABASE_SERVER 6
#define ZKDATABASE_PATH 7
#define ZKDATABASE_TITLE 8
#define ZKDATABASE_CATEGORIES 9
#define ZKDATABASE_TEMPLATE_NAME 10
#define ZKDATABASE_DESIGN_TEMPLATE_NAME 11
#define ZKDATABASE_DEFAULT_FORM 12
#define ZKDATABASE_DEFAULT_VIEW 13
#define ZKDATABASE_FLAGS 14
#define ZKDATABASE_REPLICA_ID 15
#define ZKDATABASE_CUTOFF_INTERVAL 16
#define ZKDATABASE_REPLICA_PRIORITY 17
#define ZKDATABASE_REPLICA_FLAGS 18
#define ZKDATABASE_CLASS 19
#define ZKDATABASE_ID 20
#define ZKDATABASE_DATA_MODIFIED 21
#define ZKDATABASE_DESIGN_MODIFIED 22
#define ZKDATABASE_CREATED 23
#define ZKDATABASE_SPACE_ALLOCATED 24
#define ZKDATABASE_SPACE_UNUSED 25
#define ZKDATABASE_FT_INDEXED 26
#define ZKDATABASE_FT_LAST_INDEXED 27
#define ZKDATABASE_VIEW_CACHE_ROWS 28
#define ZKDATABASE_READ_SUBFORM_FIELDS 29
#define ZKDATABASE_STORED_FORMS 30
#define ZKDATABASE_BUILD 31
#define ZKDATABASE_STRICT_BIND_COMPUTE 32

/* Defaults of the session options. */
#define ZKDEFAULT_DELAY_COMMIT 0
#define ZKDEFAULT_DOCOPEN_DESIGN 0
#define ZKDEFAULT_FETCH_DESIGN_CODE 0
#define ZKDEFAULT_FETCH_DESIGN_FORMULA 0
#define ZKDEFAULT_KEEP_MAILDB_OPEN 0
#define ZKDEFAULT_TRUNCATE_TEXT 0
#define ZKDEFAULT_ABBREVIATE_NAMES 1
#define ZKDEFAULT_MAX_DB_SIZE 1
#define ZKDEFAULT_READ_SUBFORM_FIELDS 1
#define ZKDEFAULT_STRICT_BIND 1
#define ZKDEFAULT_STRICT_BIND_COMPUTE 1
#define ZKDEFAULT_VIEW_CACHE_ROWS 1
#define ZKDEFAULT_SUMMARY_LIMIT 8192

/* Flag of ZKSetEnvironmentString: the variable may be created. */
#define ZKSETENVF_CREATE 0x1

/* Resource ids of the add-in task's name, version and message. */
#define ZKADDINRES_TASK_NAME 0x3300
#define ZKADDINRES_VERSION 0x3301
#define ZKADDINRES_MESSAGE 0x3302

/* Flag of the add-in log write. */
#define ZKADDINLOGF_APPEND_ERROR 0x1

/* Flag of the add-in status line. */
#define ZKADDINSTATF_HIDE 0x1

/* International settings flags (ZKINTL). */
#define ZKINTLF_CURRENCY_SUFFIX 0x1
#define ZKINTLF_CURRENCY_SPACE 0x2
#define ZKINTLF_CURRENCY_ZERO 0x4
#define ZKINTLF_24_HOUR_FORMAT 0x8
#define ZKINTLF_DST_OBSERVED 0x10

/* Number display attributes (ZKFORMAT). */
#define ZKNUMDISPF_PUNCTUATE 0x1
#define ZKNUMDISPF_NEGATIVE_PARENS 0x2
#define ZKNUMDISPF_PERCENT 0x4

/* Accepted list separators (ZKFORMAT); DEFAULT and ALL are combinations. */
#define ZKSEPALLOWF_SPACE 0x1
#define ZKSEPALLOWF_COMMA 0x2
#define ZKSEPALLOWF_SEMICOLON 0x4
#define ZKSEPALLOWF_NEWLINE 0x8
#define ZKSEPALLOWF_DEFAULT 0xE
#define ZKSEPALLOWF_BLANKLINE 0x10
#define ZKSEPALLOWF_ALL 0x1F

/* Initialiser of a ZKFORMAT: two decimal places, format code 0 throughout,
 * date-time structure 2, comma-and-space list separator, and comma,
 * semicolon and newline accepted as list separators. */
#define ZKFORMATDEFAULT \
    { 2, 0, 0, 0, 0, 0, 2, 2, 14 }

/* Intervals in seconds. */
#define ZKINTERVAL_ONE_MINUTE 60
#define ZKINTERVAL_ONE_HOUR 3600
#define ZKINTERVAL_ONE_DAY 86400

/* Name conversion flags. */
#define ZKCANONF_NONSTANDARD 0x1
#define ZKCANONF_NONDISTING 0x2
#define ZKCANONF_FOREIGN 0x4
#define ZKCANONF_CN_OU_RELATIVE 0x8
#define ZKCANONF_O_C_RELATIVE 0x10

/* ==== Databases, replication, mail and registration =================== */

/* Database open flags. */
#define ZKDBOPENF_PURGE 0x2
#define ZKDBOPENF_FORCE_FIXUP 0x8
#define ZKDBOPENF_FIXUP_FULL_SCAN 0x10
#define ZKDBOPENF_FIXUP_NO_DELETE 0x20
#define ZKDBOPENF_CLUSTER_FAILOVER 0x80
#define ZKDBOPENF_DISCONNECT_ON_ERROR 0x100
#define ZKDBOPENF_NO_ERROR_LOG 0x200

/* Database close flags. */
#define ZKDBCLOSEF_SAVE_DOCS 0x1
#define ZKDBCLOSEF_DISCONNECT 0x2

/* Database create flags; ENCRYPT_STRONG is SIMPLE | MEDIUM. */
#define ZKDBCREATEF_INHERIT 0x1
#define ZKDBCREATEF_SET_MAX_SIZE 0x4
#define ZKDBCREATEF_OVERWRITE 0x10
#define ZKDBCREATEF_ENCRYPT_SIMPLE 0x1000000
#define ZKDBCREATEF_ENCRYPT_MEDIUM 0x2000000
#define ZKDBCREATEF_ENCRYPT_STRONG 0x3000000

/* Database copy flags; ENCRYPT_STRONG is SIMPLE | MEDIUM. */
#define ZKDBCOPYF_DBINFO 0x1
#define ZKDBCOPYF_ACL 0x2
#define ZKDBCOPYF_REPLICA 0x4
#define ZKDBCOPYF_CREATE 0x100
#define ZKDBCOPYF_ENCRYPT_SIMPLE 0x1000000
#define ZKDBCOPYF_ENCRYPT_MEDIUM 0x2000000
#define ZKDBCOPYF_ENCRYPT_STRONG 0x3000000

/* Database listing flags. */
#define ZKDBLISTF_RECURSIVE 0x2000
#define ZKDBLISTF_NO_UPDIRS 0x4000
#define ZKDBLISTF_SUBDIRS 0x8000

/* Database search flags. */
#define ZKDBSEARCHF_NO_CATALOG 0x1
#define ZKDBSEARCHF_NO_FILE 0x2

/* Replication settings flags of a database. */
#define ZKDBREPLF_DISABLE 0x4
#define ZKDBREPLF_NO_DELETIONS 0x10
#define ZKDBREPLF_DELETE_CUTOFF 0x80
#define ZKDBREPLF_ABSTRACT 0x200

/* Database option flags. */
#define ZKDATABASEF_HIDE_DESIGN 0x20
#define ZKDATABASEF_NOT_IN_CATALOG 0x40
#define ZKDATABASEF_NOT_IN_BROWSE 0x400
#define ZKDATABASEF_NO_BACKGROUND 0x800

/* Replication flags; ALL_FILES is ALL_DATABASES | ALL_TEMPLATES. */
#define ZKREPLF_RECEIVE 0x1
#define ZKREPLF_SEND 0x2
#define ZKREPLF_ALL_DATABASES 0x4
#define ZKREPLF_DISCONNECT 0x40
#define ZKREPLF_ALL_TEMPLATES 0x400
#define ZKREPLF_ALL_FILES 0x404

/* Full-text index flags. */
#define ZKFTINDEXF_REINDEX 0x2
#define ZKFTINDEXF_CASE_SENSE 0x4
#define ZKFTINDEXF_STEM_WORDS 0x8
#define ZKFTINDEXF_USE_BREAKS 0x10
#define ZKFTINDEXF_FILE_ATTACH 0x40
#define ZKFTINDEXF_ENCRYPT_ITEMS 0x80
#define ZKFTINDEXF_DERIVE_OPTS 0x100

/* Mail flags. */
#define ZKMAILF_SAVE_MAIL 0x2
#define ZKMAILF_EMBED_FORM 0x4
#define ZKMAILF_LOCAL 0x8

/* User registration flags. */
#define ZKREGF_CREATE_IDFILE 0x1
#define ZKREGF_USA_OR_CANADA 0x2
#define ZKREGF_CREATE_MAILFILE 0x4
#define ZKREGF_CREATE_ADDR 0x8
#define ZKREGF_OVERWRITE_IDFILE 0x10
#define ZKREGF_OVERWRITE_ADDR 0x20
#define ZKREGF_LOCAL_MAILFILE 0x40
#define ZKREGF_CREATE_EXPRESS_ID 0x80
#define ZKREGF_CREATE_DESKTOP_ID 0x100
#define ZKREGF_STORE_ID_IN_NAB 0x200

/* ==== Documents, items and attachments ================================ */

/* Document open flags. */
#define ZKDOCOPENF_SUMMARY_ONLY 0x1
#define ZKDOCOPENF_EXPAND_LIST 0x4
#define ZKDOCOPENF_NO_OBJECTS 0x8
#define ZKDOCOPENF_ABSTRACT 0x200

/* Document save and close flags. */
#define ZKDOCWRITEF_FORCE_OVERWRITE 0x1
#define ZKDOCWRITEF_DELAY_COMMIT 0x4
#define ZKDOCWRITEF_NO_REVISION 0x100
#define ZKDOCWRITEF_FORCE_COMMIT 0x10000
#define ZKDOCWRITEF_DISCARD_CHANGES 0x20000

/* Document delete flags. */
#define ZKDOCDELETEF_NO_STUB 0x1
#define ZKDOCDELETEF_DELAY_COMMIT 0x10000
#define ZKDOCDELETEF_FORCE_COMMIT 0x20000

/* Document encryption flags. */
#define ZKDOCENCRYPTF_PRIVATE_KEY 0x1
#define ZKDOCENCRYPTF_MULTIPLE_KEYS 0x2
#define ZKDOCENCRYPTF_COMPUTE_ITEM 0x4

/* Item flags. */
#define ZKITEMF_SIGN 0x1
#define ZKITEMF_ENCRYPT 0x2
#define ZKITEMF_SUMMARY 0x4
#define ZKITEMF_READWRITERS 0x20
#define ZKITEMF_NAMES 0x40
#define ZKITEMF_PLACEHOLDER 0x100
#define ZKITEMF_PROTECTED 0x200
#define ZKITEMF_READERS 0x400
#define ZKITEMF_OVERRIDE_SUMMARY 0x10000
#define ZKITEMF_OVERRIDE_FLAGS 0x20000

/* Attachment flag. */
#define ZKATTACHF_NO_COMPRESS 0x1

/* ==== Indexes, views, columns and folders ============================= */

/* View open flags of an index. */
#define ZKOPENVIEWF_FORCE_REBUILD 0x1
#define ZKOPENVIEWF_NO_UPDATE 0x2
#define ZKOPENVIEWF_NO_CREATE 0x4
#define ZKOPENVIEWF_FLAT_VIEW 0x10000

/* Index navigation flags (see ZKNAV_ for the moves). */
#define ZKNAVF_PEEK 0x1
#define ZKNAVF_BACKWARD 0x2
#define ZKNAVF_NO_CATEGORY 0x4
#define ZKNAVF_NO_TOTAL 0x8

/* Key search flags. */
#define ZKKEYSEARCHF_STEM_WORDS 0x1
#define ZKKEYSEARCHF_NO_CASE 0x2
#define ZKKEYSEARCHF_NO_ACCENT 0x8

/* Full-text search flags. */
#define ZKFTSEARCHF_SCORE 0x1
#define ZKFTSEARCHF_STEM_WORDS 0x8
#define ZKFTSEARCHF_REFINE 0x10
#define ZKFTSEARCHF_USE_THESAURUS 0x400
#define ZKFTSEARCHF_CANCEL 0x10000

/* Special note ids of index entries. */
#define ZKINDEXDOCID_SPECIAL_MASK 0x80000000U
#define ZKINDEXDOCID_TOTAL 0xFFFFFFFEU
#define ZKINDEXDOCID_CATEGORY 0xFFFFFFFFU

/* View flags. */
#define ZKVIEWF_OPEN_COLLAPSED 0x1
#define ZKVIEWF_NO_HIERARCHY 0x2
#define ZKVIEWF_SHOW_CONFLICT 0x8
#define ZKVIEWF_ALTERNATE_ROWS_BCKG 0x80
#define ZKVIEWF_HIDE_SEL_MARGIN 0x200
#define ZKVIEWF_SHRINK_ROWS_TO_CONTENT 0x800
#define ZKVIEWF_EXTEND_LAST_COL 0x4000
#define ZKVIEWF_USES_TOTALS 0x10000
#define ZKVIEWF_PERSONAL_FIRST_USE 0x8000000
#define ZKVIEWF_DEFAULT_DESIGN 0x10000000
#define ZKVIEWF_SHOW_IN_MENU 0x20000000
#define ZKVIEWF_HIDDEN 0x40000000
#define ZKVIEWF_PERSONAL 0x80000000U

/* Unread marks shown by a view. */
#define ZKVIEWUNREAD_MAIN 0x1
#define ZKVIEWUNREAD_ALL 0x2

/* Column flags. */
#define ZKCOLUMNF_HIDDEN 0x8
#define ZKCOLUMNF_RESPONSES_ONLY 0x10
#define ZKCOLUMNF_HIDE_DETAIL 0x20
#define ZKCOLUMNF_DISPLAY_ICON 0x40
#define ZKCOLUMNF_NO_RESIZE 0x80
#define ZKCOLUMNF_SHOW_TWISTIE 0x400
#define ZKCOLUMNF_CASE_INSTV 0x4000
#define ZKCOLUMNF_ACCENT_INSTV 0x8000

/* Column sort flags. */
#define ZKCOLSORTF_DESCEND 0x2
#define ZKCOLSORTF_CATEGORY 0x4

/* Folder flag. */
#define ZKFOLDERF_PERSONAL 0x80000000U

/* ==== Design elements ================================================= */

/* Access control entry flags. */
#define ZKACLF_AUTHOR_NO_CREATE 0x1
#define ZKACLF_SERVER 0x2
#define ZKACLF_NO_DELETE 0x4
#define ZKACLF_CREATE_PRIV_AGENT 0x8
#define ZKACLF_CREATE_PRIV_FOLDER 0x10
#define ZKACLF_PERSON 0x20
#define ZKACLF_GROUP 0x40
#define ZKACLF_CREATE_SHARED_FOLDER 0x80
#define ZKACLF_CREATE_KS_AGENT 0x100
#define ZKACLF_ADMIN_SERVER 0x8000

/* Access control entry update flags; ALL is the four together. */
#define ZKACLUPDATEF_NAME 0x1
#define ZKACLUPDATEF_LEVEL 0x2
#define ZKACLUPDATEF_ROLES 0x4
#define ZKACLUPDATEF_FLAGS 0x8
#define ZKACLUPDATEF_ALL 0xF

/* Agent flags. */
#define ZKAGENTF_HIDDEN 0x1
#define ZKAGENTF_HIGHLIGHT 0x4
#define ZKAGENTF_SEARCH_BAR 0x20
#define ZKAGENTF_PERSONAL 0x80000000U

/* Agent schedule flags. */
#define ZKAGTSCHEDF_CHOOSE_SERVER 0x1
#define ZKAGTSCHEDF_NO_WEEKENDS 0x2
#define ZKAGTSCHEDF_DISABLED 0x80000000U

/* Form flags. */
#define ZKFORMF_USE_REFERENCE 0x1
#define ZKFORMF_MAIL_ON_SAVE 0x2
#define ZKFORMF_RECALC_FIELDS 0x10
#define ZKFORMF_STORE_IN_DOC 0x20
#define ZKFORMF_USE_FORE_COLOR 0x40
#define ZKFORMF_OLE_ACT_COMPOSE 0x100
#define ZKFORMF_OLE_ACT_EDIT 0x200
#define ZKFORMF_OLE_ACT_READ 0x400
#define ZKFORMF_SHOW_WIN_COMPOSE 0x800
#define ZKFORMF_SHOW_WIN_EDIT 0x1000
#define ZKFORMF_SHOW_WIN_READ 0x2000
#define ZKFORMF_USES_VALIDATION 0x10000
#define ZKFORMF_NO_COMPOSE_MENU 0x20000
#define ZKFORMF_NO_QUERY_FORM 0x40000
#define ZKFORMF_DISABLE_FX 0x80000
#define ZKFORMF_ANONYMOUS 0x100000

/* Form open flags; CONTEXT_PARENT includes CONTEXT_LINK. */
#define ZKFORMOPENF_EDIT 0x1
#define ZKFORMOPENF_CONTEXT_LINK 0x2
#define ZKFORMOPENF_CONTEXT_PARENT 0x6

/* Subform flags. */
#define ZKSUBFORMF_SUBFORM_DIALOG 0x1
#define ZKSUBFORMF_NEW_FORM_PROMPT 0x2
#define ZKSUBFORMF_HIDDEN_R3 0x4

/* Field flags. */
#define ZKFIELDF_READWRITERS 0x1
#define ZKFIELDF_EDITABLE 0x2
#define ZKFIELDF_NAMES 0x4
#define ZKFIELDF_STORE_DEFAULT 0x8
#define ZKFIELDF_READERS 0x10
#define ZKFIELDF_SECTION 0x20
#define ZKFIELDF_COMPUTED 0x100
#define ZKFIELDF_PROTECTED 0x400
#define ZKFIELDF_SHARED_FIELD 0x800
#define ZKFIELDF_SIGN_ENABLE 0x1000
#define ZKFIELDF_ENCRYPT_ENABLE 0x2000

/* ==== Rich text ======================================================= */

/* Library record type of a document link. */
#define ZKCD_DOCLINK 6

/* Text extraction of composites: keep tabs. */
#define ZKCOMPTEXT_KEEP_TABS 0xFFFFFFFFU

/* Composite write flag. */
#define ZKCOMPWRITEF_DISCARD_CHANGES 0x1

/* Font attribute flags (bits 16-23 of a ZKFONTSTYLE word). */
#define ZKFONTF_BOLD 0x1
#define ZKFONTF_ITALIC 0x2
#define ZKFONTF_UNDERLINE 0x4
#define ZKFONTF_STRIKEOUT 0x8
#define ZKFONTF_SUPERSCRIPT 0x10
#define ZKFONTF_SUBSCRIPT 0x20

/* Font defaults. */
#define ZKFONTFACE_DEFAULT 1
#define ZKFONTSIZE_DEFAULT 10
#define ZKFONTCOLOR_DEFAULT 0
#define ZKFONTFLAGS_DEFAULT 0

/* Initialiser of a ZKFONTSTYLE word from the font defaults: face 1 in bits
 * 24-31, attributes 0, colour 0, point size 10. */
#define ZKFONTSTYLEDEFAULT 0x0100000AU

/* Font faces (bits 24-31 of a ZKFONTSTYLE word). */
#define ZKFACE_ROMAN 0
#define ZKFACE_HELVETICA 1
#define ZKFACE_COURIER 4
#define ZKFACE_USERDEF_MIN 5
#define ZKFACE_USERDEF_MAX 255

/* Colours (bits 8-15 of a ZKFONTSTYLE word). */
#define ZKCOLOR_BLACK 0
#define ZKCOLOR_WHITE 1
#define ZKCOLOR_RED 2
#define ZKCOLOR_GREEN 3
#define ZKCOLOR_BLUE 4
#define ZKCOLOR_MAGENTA 5
#define ZKCOLOR_YELLOW 6
#define ZKCOLOR_CYAN 7
#define ZKCOLOR_DARK_RED 8
#define ZKCOLOR_DARK_GREEN 9
#define ZKCOLOR_DARK_BLUE 10
#define ZKCOLOR_DARK_MAGENTA 11
#define ZKCOLOR_DARK_YELLOW 12
#define ZKCOLOR_DARK_CYAN 13
#define ZKCOLOR_GRAY 14
#define ZKCOLOR_LIGHT_GRAY 15

/* Paragraph flags. */
#define ZKPABF_PAGE_BREAK_BEFORE 0x1
#define ZKPABF_KEEP_WITH_NEXT 0x2
#define ZKPABF_KEEP_TOGETHER 0x4
#define ZKPABF_PROPAGATE_KEEP 0x8
#define ZKPABF_HIDE_WHEN_READ 0x10
#define ZKPABF_HIDE_WHEN_EDIT 0x20
#define ZKPABF_HIDE_WHEN_PRINT 0x40
#define ZKPABF_SHOW_RIGHT_MARGIN 0x80
#define ZKPABF_HIDE_WHEN_COPY 0x200
#define ZKPABF_HIDE_IF 0x800
#define ZKPABF_HIDE_PREVIEW_READ 0x2000
#define ZKPABF_HIDE_PREVIEW_EDIT 0x4000

/* Twips per inch. */
#define ZKPAB_TWIPS_PER_INCH 1440
#define ZK_ONEINCH 1440

/* Section flags. */
#define ZKSECTIONF_FORMULA_TITLE 0x1
#define ZKSECTIONF_HIDE_TITLE_ON_EXPAND 0x2
#define ZKSECTIONF_PREVIEW_ONLY 0x4

/* Pop-up flags. */
#define ZKPOPUPF_BORDER 0x4
#define ZKPOPUPF_FORMULA 0x10

/* Hotspot link flag. */
#define ZKHSHOTLINKF_BORDER 0x4

/* Hotspot pop-up flags. */
#define ZKHSPOPUPF_BORDER 0x4
#define ZKHSPOPUPF_FORMULA 0x10

/* Hotspot subform flag. */
#define ZKHSSUBFORMF_FORMULA 0x10

/* Hotspot web-address flag. */
#define ZKHSURLF_BORDER 0x4

/* Embedded object flags. */
#define ZKOLEF_EMBEDDED 0x1
#define ZKOLEF_AUTOMATIC 0x4

/* DDE link flags. */
#define ZKDDEF_EMBEDDED 0x1
#define ZKDDEF_AUTOMATIC 0x4

/* ==== Limits and empty values ========================================= */

/* Length limits in bytes. */
#define ZKMAXLEN_INTL_STR 5
#define ZKMAXLEN_NEWLINE_DELIM 5
#define ZKMAXLEN_ROLE_NAME 18
#define ZKMAXLEN_DDE_SERVER 32
#define ZKMAXLEN_DOMAIN_NAME 32
#define ZKMAXLEN_FONT_NAME 32
#define ZKMAXLEN_INTL_DAY 32
#define ZKMAXLEN_PORT_NAME 32
#define ZKMAXLEN_USER_PASSWORD 32
#define ZKMAXLEN_STYLE_NAME 35
#define ZKMAXLEN_NUMBER_TEXT 40
#define ZKMAXLEN_DDE_ITEM 64
#define ZKMAXLEN_FIELD_NAME 65
#define ZKMAXLEN_MENU_NAME 65
#define ZKMAXLEN_DATETIME_TEXT 80
#define ZKMAXLEN_COLUMN_TITLE 81
#define ZKMAXLEN_VERSION 81
#define ZKMAXLEN_DDE_TOPIC 100
#define ZKMAXLEN_DATABASE_INFO 128
#define ZKMAXLEN_SERVER_NAME 128
#define ZKMAXLEN_USER_LOCATION 128
#define ZKMAXLEN_DESIGN_NAME 130
#define ZKMAXLEN_ENVIRONMENT 151
#define ZKMAXLEN_ERROR 256
#define ZKMAXLEN_FILEPATH 256
#define ZKMAXLEN_FULL_DESIGN_NAME 256
#define ZKMAXLEN_TASK_NAME 256
#define ZKMAXLEN_USER_NAME 256
#define ZKMAXLEN_USER_COMMENT 512
#define ZKMAXLEN_COMPUTE_DATA 15360
#define ZKMAXLEN_SUMMARY_DATA 15360
#define ZKMAXLEN_ITEM_DATA 65500

/* Counts. */
#define ZKMAX_ORG_UNIT 4
#define ZKMAX_VIEW_HEADING_LINES 5
#define ZKMAX_VIEW_ROW_LINES 9
#define ZKMAX_PAB_TABS 20
#define ZKMAX_ROLE 80
#define ZKMAX_COLORS 240

/* The empty handle and the empty note id. */
#define ZKNULLHANDLE 0
#define ZKNULLID 0

/* ==== Value types, list modes and date-times ========================== */

/* Value types: the type code of every value that crosses the library. */
#define ZKTYPE_NONE 0          /* no value; "not known" in type arguments */
#define ZKTYPE_NUMBER 1        /* 8-byte IEEE double in host order */
#define ZKTYPE_TEXT 2          /* KMBCS bytes */
#define ZKTYPE_DATETIME 3      /* ZKDATETIME, 8 bytes */
#define ZKTYPE_TEXT_LIST 4     /* 16-bit count, 16-bit lengths, then the entries */
#define ZKTYPE_NUMBER_LIST 5   /* 16-bit single count, 16-bit pair count, values */
#define ZKTYPE_DATETIME_LIST 6 /* the same range layout with ZKDATETIME values */
#define ZKTYPE_COMPOSITE 7     /* a 32-bit composite handle */
#define ZKTYPE_FORMULA 8       /* a compiled formula */

/* List iteration modes of every listing call. Both 1 and 2 go to the first
 * entry: 1 builds the listing afresh, 2 reuses a listing the call still keeps
 * for the same arguments. Past the end a call fails with ZKFAIL_END_OF_DATA,
 * without a current entry with ZKFAIL_DATA_UNAVAIL. */
#define ZKLIST_FIRST 1
#define ZKLIST_REWIND 2
#define ZKLIST_LAST 3
#define ZKLIST_NEXT 4
#define ZKLIST_PREVIOUS 5
#define ZKLIST_CURRENT 6

/* Special date-time values of ZKDatetimeConstant. */
#define ZKDTCONST_MINIMUM 1
#define ZKDTCONST_MAXIMUM 2
#define ZKDTCONST_WILDCARD 3

/* Derived numbers of ZKDatetimeGetProperty. */
#define ZKDATETIME_JULIAN_DATE 1 /* Julian day number */
#define ZKDATETIME_TICKS 2       /* time of day in the platform's ticks */

/* Difference units of ZKDatetimeGetDiff (first minus second). */
#define ZKDTDIFF_YEAR 0
#define ZKDTDIFF_MONTH 1
#define ZKDTDIFF_DAY 2
#define ZKDTDIFF_WEEKDAY 3
#define ZKDTDIFF_HOUR 4
#define ZKDTDIFF_MINUTE 5
#define ZKDTDIFF_SECOND 6
#define ZKDTDIFF_HUNDREDTH 7
#define ZKDTDIFF_ZONE 8

/* ==== Document and index properties, index moves ====================== */

/* Document property codes of ZKDocumentGetProperty and ZKDocumentSetProperty. */
#define ZKDOCUMENT_BOUND 1
#define ZKDOCUMENT_FORM_ID 2
#define ZKDOCUMENT_MODIFIED 3
#define ZKDOCUMENT_NOTE_ID 4
#define ZKDOCUMENT_UNID 5
#define ZKDOCUMENT_OID 6
#define ZKDOCUMENT_DATABASE 7
#define ZKDOCUMENT_ATTACHMENTS 8
#define ZKDOCUMENT_CREATED 9
#define ZKDOCUMENT_LAST_MODIFIED 10
#define ZKDOCUMENT_LAST_ACCESSED 11
#define ZKDOCUMENT_NOTE_CLASS 12
#define ZKDOCUMENT_TITLE_LENGTH 13
#define ZKDOCUMENT_TITLE 14
#define ZKDOCUMENT_FORM_STORED 15
#define ZKDOCUMENT_ENCRYPTED 16
#define ZKDOCUMENT_READ_ONLY 17
#define ZKDOCUMENT_ABSTRACTED 18
#define ZKDOCUMENT_IS_RESPONSE 19
#define ZKDOCUMENT_PARENT_UNID 20
#define ZKDOCUMENT_ADDED 21
#define ZKDOCUMENT_COMPUTE 22

/* Index property codes of ZKIndexGetProperty and ZKIndexSetProperty. */
#define ZKINDEX_FORM 1
#define ZKINDEX_VIEW 2
#define ZKINDEX_IS_VIEW 3
#define ZKINDEX_IS_FTSEARCH 4
#define ZKINDEX_LEVEL 5
#define ZKINDEX_FTSCORE 6
#define ZKINDEX_TITLE_LENGTH 7
#define ZKINDEX_TITLE 8
#define ZKINDEX_DATABASE 9
#define ZKINDEX_NOTE_CLASS 10
#define ZKINDEX_NEW_FORM 11
#define ZKINDEX_TIME 12
#define ZKINDEX_CACHE_ROWS 13
#define ZKINDEX_CACHE_STATS 14

/* Moves of ZKIndexNavigate; ZKNAVF_BACKWARD reverses them. */
#define ZKNAV_NEXT 0
#define ZKNAV_END 1
#define ZKNAV_PEER 2
#define ZKNAV_CHILD 3
#define ZKNAV_PARENT 4
#define ZKNAV_MAIN 5
#define ZKNAV_CURRENT 6

/* ==== Form, field and ACL codes ======================================= */

/* ACL property codes. */
#define ZKACL_ADMIN_SERVER 1 /* text: the administration server, empty for none */
#define ZKACL_FLAGS 2        /* 0 or 1 */

/* Form types (ZKFORM). */
#define ZKFORMTYPE_DOCUMENT 0
#define ZKFORMTYPE_RESPONSE 1
#define ZKFORMTYPE_RESPONSE_TO_RESPONSE 2

/* Versioning of a form (ZKFORM). */
#define ZKFORMUPDATE_NONE 0
#define ZKFORMUPDATE_NEW_AS_RESPONSES 1
#define ZKFORMUPDATE_PRIOR_AS_RESPONSES 2
#define ZKFORMUPDATE_NEW_AS_SIBLINGS 3

/* Version trigger of a form (ZKFORM); 0 when the form keeps no versions. */
#define ZKFORMTRIGGER_AUTOMATIC 1
#define ZKFORMTRIGGER_MANUAL 2

/* Conflict action of a form (ZKFORM). */
#define ZKCONFLICT_CREATE 0
#define ZKCONFLICT_MERGE 1

/* Keyword kinds of a field (ZKFIELD). */
#define ZKKEYWORDS_NONE 0
#define ZKKEYWORDS_ALLOW_NEW 1
#define ZKKEYWORDS_STANDARD 2
#define ZKKEYWORDS_CHECKBOX 3
#define ZKKEYWORDS_RADIO 4

#endif /* ZKCONST_H */
