# The maker's web service, compiled into the plug-in. The default is a host under the reserved
# ".invalid" domain, which the plug-in treats as "no service": a default build never sends
# anything. Only https, or http to a loopback address, is accepted; a path prefix may follow.
set(ZAVROK_SERVICE_BASE_URL "https://service.zavrok.invalid" CACHE STRING
    "Base address of the maker's web service: https://host[:port][/path], or http:// to 127.x.x.x, localhost or [::1]")

string(REGEX REPLACE "/+$" "" DRAVO_SERVICE_BASE_URL "${ZAVROK_SERVICE_BASE_URL}")
set(_dravo_port_and_path "(:[0-9]+)?(/[A-Za-z0-9._~!$&()*+,;=:@%/-]*)?$")
if(DRAVO_SERVICE_BASE_URL MATCHES "^[Hh][Tt][Tt][Pp][Ss]://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?${_dravo_port_and_path}")
elseif(DRAVO_SERVICE_BASE_URL MATCHES "^[Hh][Tt][Tt][Pp]://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|[Ll][Oo][Cc][Aa][Ll][Hh][Oo][Ss][Tt]|\\[::1\\])${_dravo_port_and_path}")
else()
    message(FATAL_ERROR "ZAVROK_SERVICE_BASE_URL must be https://host[:port][/path], or http:// to a loopback "
                        "address (127.x.x.x, localhost, [::1]); got \"${ZAVROK_SERVICE_BASE_URL}\"")
endif()
if(DRAVO_SERVICE_BASE_URL MATCHES "[\"'\\\\]")
    message(FATAL_ERROR "ZAVROK_SERVICE_BASE_URL must not hold quotes or backslashes")
endif()
unset(_dravo_port_and_path)
