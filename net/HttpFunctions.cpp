#include "net/HttpFunctions.h"

#include "script/Function.h"

// HTTP requests are not built yet: each built-in does nothing and gives no result.

void F_HttpPostString(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_HttpGet(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_HttpGetFile(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_HttpRequest(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_HttpGetRequestCrossorigin(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_HttpSetRequestCrossorigin(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_HttpGetConnectTimeout(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_HttpSetConnectTimeout(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

void InitHttpFunctions() {
    Function_Add("http_post_string", F_HttpPostString, 2);
    Function_Add("http_get", F_HttpGet, 1);
    Function_Add("http_get_file", F_HttpGetFile, 2);
    Function_Add("http_request", F_HttpRequest, 4);
    Function_Add("http_get_request_crossorigin", F_HttpGetRequestCrossorigin, 0);
    Function_Add("http_set_request_crossorigin", F_HttpSetRequestCrossorigin, 1);
    Function_Add("http_get_connect_timeout", F_HttpGetConnectTimeout, 0);
    Function_Add("http_set_connect_timeout", F_HttpSetConnectTimeout, 1);
}
