import Tallowin

// "/me/forgot-password": the reset of a forgotten password, starting with the route's "email" when given.
EmailCodeFlowPage {
    flow: "resetPassword"
    initialEmail: routeArguments.email ?? ""
}
